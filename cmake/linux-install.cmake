# Where the Linux programs are installed and how the installed files name them (linux.cmake,
# dist/): the display helper's folder and the way to it from the programs' folder, the desktop
# entry's values, and the release that the AppStream metainfo announces.

# kvn_install_folder(OUT PREFIX FOLDER): FOLDER as an absolute path, under PREFIX unless it is
# absolute already (as GNUInstallDirs makes the CMAKE_INSTALL_FULL_ folders).
function(kvn_install_folder out prefix folder)
    if(IS_ABSOLUTE "${folder}")
        set(full "${folder}")
    else()
        set(full "${prefix}/${folder}")
    endif()
    cmake_path(NORMAL_PATH full)
    string(REGEX REPLACE "(.)/$" "\\1" full "${full}")
    set(${out} "${full}" PARENT_SCOPE)
endfunction()

# kvn_helper_paths(FULL RELATIVE PREFIX BINDIR HELPERDIR): the display helper's installed folder
# as an absolute path, and the way to it from the programs' folder (BINDIR): the programs look
# there first, so that an installed tree moved elsewhere as a whole keeps finding its helper.
function(kvn_helper_paths full_out relative_out prefix bindir helperdir)
    kvn_install_folder(bin "${prefix}" "${bindir}")
    kvn_install_folder(helper "${prefix}" "${helperdir}")
    file(RELATIVE_PATH relative "${bin}" "${helper}")
    if(relative STREQUAL "")
        set(relative ".")
    endif()
    set(${full_out} "${helper}" PARENT_SCOPE)
    set(${relative_out} "${relative}" PARENT_SCOPE)
endfunction()

# A desktop entry holds one line per key: its values cannot hold a control character.
function(kvn_no_control_characters text)
    string(HEX "${text}" hex)
    if(hex MATCHES "^(..)*(0[0-9a-f]|1[0-9a-f]|7f)")
        message(FATAL_ERROR "\"${text}\" has a control character, which a desktop entry cannot "
            "hold")
    endif()
endfunction()

# kvn_desktop_exec_arg(OUT TEXT): TEXT as one argument of a desktop entry's Exec= value: quoted
# with its double quote, backquote, dollar sign and backslash escaped where it holds a character
# the desktop entry's rules reserve, a percent sign doubled (no field code), and then, as every
# string value, its backslashes doubled. Control characters cannot be written there.
function(kvn_desktop_exec_arg out text)
    kvn_no_control_characters("${text}")
    set(arg "${text}")
    string(REPLACE "%" "%%" arg "${arg}")
    if(arg STREQUAL "" OR arg MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
        string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" arg "${arg}")
        set(arg "\"${arg}\"")
    endif()
    string(REPLACE "\\" "\\\\" arg "${arg}")
    set(${out} "${arg}" PARENT_SCOPE)
endfunction()

# kvn_desktop_string(OUT TEXT): TEXT as a desktop entry's string value (Path=): backslashes
# doubled, a leading space kept as \s.
function(kvn_desktop_string out text)
    kvn_no_control_characters("${text}")
    string(REPLACE "\\" "\\\\" value "${text}")
    string(REGEX REPLACE "^ " "\\\\s" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# kvn_changelog_release(CHANGELOG VERSION DATE): the version and the date (YYYY-MM-DD) of the
# latest entry of a Debian changelog.
function(kvn_changelog_release changelog version_out date_out)
    file(STRINGS "${changelog}" head LIMIT_COUNT 1)
    file(STRINGS "${changelog}" trailers REGEX "^ -- ")
    list(GET trailers 0 trailer)
    if(NOT head MATCHES "^[^ ]+ \\(([^)]+)\\)" OR NOT trailer MATCHES
            ">  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        message(FATAL_ERROR "${changelog}: no version and date in its latest entry")
    endif()
    string(REGEX MATCH "^[^ ]+ \\(([^)]+)\\)" _ "${head}")
    set(version "${CMAKE_MATCH_1}")
    string(REGEX MATCH ">  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) "
        _ "${trailer}")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months "${CMAKE_MATCH_2}" month)
    if(month LESS 0)
        message(FATAL_ERROR "${changelog}: no month ${CMAKE_MATCH_2}")
    endif()
    math(EXPR month "${month} + 1")
    math(EXPR day "${CMAKE_MATCH_1}")
    foreach(part month day)
        if(${part} LESS 10)
            set(${part} "0${${part}}")
        endif()
    endforeach()
    set(${version_out} "${version}" PARENT_SCOPE)
    set(${date_out} "${CMAKE_MATCH_3}-${month}-${day}" PARENT_SCOPE)
endfunction()
