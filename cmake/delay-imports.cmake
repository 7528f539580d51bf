# Windows DLLs loaded on their first call rather than when the program starts: the dialog meets
# COM, accessibility and the common controls only after its first frame, and the display mode
# guard's own program needs user32 only to put a mode back. (When setup.exe itself stands in for
# the guard, it loads none of ddraw, wined3d, OpenGL and dsound under Wine only to wait on a
# handle.)
#
# kvn_delay_import(TARGET DLL FUNCTION@ARGBYTES...) makes an import library TARGET for the
# functions the program calls. The argument bytes give the 32-bit stdcall names; the DLLs export
# the plain names. The loader that runs on a first call is ours
# (platform/winapi/win32/delay_load.cpp), linked into every program that uses such a library in
# place of the toolchain's libdelayimp, whose loader relies on the linker making the import slots
# writable (binutils 2.44 does not).
find_program(KVN_DLLTOOL ${KVN_MINGW_TRIPLET}-dlltool REQUIRED)
add_library(kvn_delay_load OBJECT ${PROJECT_SOURCE_DIR}/platform/winapi/win32/delay_load.cpp)
kvn_target(kvn_delay_load)

function(kvn_delay_import target dll)
    set(folder ${CMAKE_BINARY_DIR}/delay-imports)
    file(MAKE_DIRECTORY ${folder})
    set(exports "")
    set(stubs "")
    foreach(function IN LISTS ARGN)
        if(CMAKE_SIZEOF_VOID_P EQUAL 8)
            string(REGEX REPLACE "@[0-9]+$" "" function ${function})
            list(APPEND stubs "LINKER:-u,${function}")
        else()
            list(APPEND stubs "LINKER:-u,_${function}")
        endif()
        string(APPEND exports "    ${function}\n")
    endforeach()
    set(def ${folder}/${target}.def)
    set(lib ${folder}/lib${target}.a)
    file(WRITE ${def} "LIBRARY ${dll}\nEXPORTS\n${exports}")
    set(plain_names "")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(plain_names --kill-at)
    endif()
    execute_process(COMMAND ${KVN_DLLTOOL} --input-def ${def} --output-delaylib ${lib}
                            --dllname ${dll} ${plain_names}
                    RESULT_VARIABLE failed ERROR_VARIABLE why)
    if(failed)
        message(FATAL_ERROR "dlltool cannot make the delay-load library for ${dll}: ${why}")
    endif()
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${lib})
    target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:kvn_delay_load>)
    # Each function's loading stub is linked in by its name: the 32-bit linker drops the stub of
    # a function called only through its import slot (as the headers' dllimport declarations
    # do), which leaves the slot empty and the first call jumping to address 0.
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_OPTIONS "${stubs}")
endfunction()
