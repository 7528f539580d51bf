# Korvane Setup: `make run` builds and opens the dialog, `make test` builds and runs every test,
# `make help` lists every target.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_CXX   ?= clang++-$(shell . scripts/release.sh && echo $$KVN_CLANG)
# WERROR=ON: warnings fail the build (CI and developers); a player's or packager's build keeps going.
WERROR     ?= OFF
REL_BUILD  ?= build-release
# The Windows program, cross-built with MinGW-w64: 64-bit (its tests run under Wine) and 32-bit.
WIN64_BUILD ?= build-win64
WIN32_BUILD ?= build-win32
# The 64-bit build's cases run at most 4 at a time: under Wine 10, 15 side by side (each with its
# X server, window manager, sound server and Wine prefix) fail now and then (wine.desktop-changed,
# wine.panning, wine.mode-guard-windows: 2 of 37 in each of two runs); 4 did not in two runs.
WIN64_JOBS ?= $(shell n=$(JOBS); [ $$n -gt 4 ] && n=4; echo $$n)

.PHONY: all deps configure build run test test-sanitize release fuzz valgrind screenshot bench clean \
	format format-check windows deb windows-zip dist test-win32-vm soak-wine help

all: build ## the default: the same as build

deps: ## install the Debian packages that are missing (scripts/install-deps.sh; needs root)
	@scripts/install-deps.sh

# $(call configure_once,FOLDER,CMAKE-OPTIONS): configures a build folder the first time; later
# runs only switch warnings-as-errors when another WERROR is asked for.
define configure_once
	@if [ ! -f $(1)/build.ninja ]; then \
	  cmake -S . -B $(1) -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR:BOOL=$(WERROR) $(2); \
	elif ! grep -qx 'CMAKE_COMPILE_WARNING_AS_ERROR:BOOL=$(WERROR)' $(1)/CMakeCache.txt; then \
	  cmake $(1) -DCMAKE_COMPILE_WARNING_AS_ERROR:BOOL=$(WERROR); fi
endef

configure: deps ## configure the Linux build folder build/ (once)
	$(call configure_once,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)

build: configure ## build the Linux programs and tests in build/
	@cmake --build $(BUILD) -j $(JOBS)

run: build ## build, then open the dialog in the current directory
	@scripts/run.sh $(BUILD)/bin/korvane-setup

# setup.exe for Windows: $(WIN32_BUILD)/bin/setup.exe (32-bit) and $(WIN64_BUILD)/bin/setup.exe.
# The 64-bit build's end-to-end tests under Wine use test programs of the Linux build.
windows: deps ## cross-build setup.exe and its tests: build-win64/ (64-bit), build-win32/ (32-bit)
	$(call configure_once,$(WIN64_BUILD),-DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake -DKVN_LINUX_BIN=$(CURDIR)/$(BUILD)/bin)
	@cmake --build $(WIN64_BUILD) -j $(JOBS)
	$(call configure_once,$(WIN32_BUILD),-DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-i686.cmake)
	@cmake --build $(WIN32_BUILD) -j $(JOBS)

test: build windows ## build the three trees and run every test (build/, build-win64/ under Wine, build-win32/)
	@cd $(BUILD) && KVN_JOBS=$(JOBS) ctest --output-on-failure -j $(JOBS) --timeout 120
	@cd $(WIN64_BUILD) && ctest --output-on-failure -j $(WIN64_JOBS) --timeout 300
	@cd $(WIN32_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 120

# The 32-bit setup.exe and setup-probe.exe run end to end in an emulated x86-64 machine with
# 32-bit Wine (tests/windows/vm): not part of `make test`, it takes minutes (see the README).
test-win32-vm: ## run the 32-bit setup.exe and setup-probe.exe in an emulated machine (minutes)
	@scripts/install-deps.sh --vm
	$(call configure_once,$(WIN32_BUILD),-DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-i686.cmake)
	@cmake --build $(WIN32_BUILD) -j $(JOBS) --target setup setup-probe listdump
	@tests/windows/vm/win32-vm.sh $(WIN32_BUILD)/bin

# `make test` again on Debian 13 (scripts/debian13.sh: a trixie tree made once and reused, its
# build folders kept there): the Linux suite on Qt 6.8 and SDL 2.32, and the Windows build linked
# by binutils 2.44 with its cases under Wine 10.
.PHONY: test-debian13
test-debian13: ## make test again in a Debian 13 tree (root; scripts/debian13.sh)
	@scripts/debian13.sh 'scripts/install-deps.sh && make test JOBS=$(JOBS) WERROR=$(WERROR)'

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps ## the Linux suite under AddressSanitizer and UBSan, in build-asan/
	$(call configure_once,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVN_SANITIZE=address,undefined)
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/faults/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# The Release build as a packager makes it (tests included, not run), installed into a staging
# folder: $(REL_BUILD)/stage.
release: deps ## the Release build, installed into build-release/stage/
	$(call configure_once,$(REL_BUILD),-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr)
	@cmake --build $(REL_BUILD) -j $(JOBS)
	@rm -rf $(REL_BUILD)/stage
	@DESTDIR=$(CURDIR)/$(REL_BUILD)/stage cmake --install $(REL_BUILD) >/dev/null
	@cd $(REL_BUILD)/stage && find . -type f | sort

# A bounded libFuzzer run of the settings reader; new inputs go to $(FUZZ_BUILD)/corpus,
# the seed corpus in tests/fuzz/corpus is only read.
fuzz: deps ## a bounded libFuzzer run of the settings reader (FUZZ_SECONDS=60)
	@mkdir -p $(FUZZ_BUILD)/corpus
	@$(FUZZ_CXX) -std=c++20 -g -O1 -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
	  settings/settings.cpp settings/savefile.cpp settings/files_posix.cpp \
	  tests/fuzz/settings_checks.cpp tests/fuzz/settings_fuzz.cpp \
	  -o $(FUZZ_BUILD)/settings_fuzz
	@$(FUZZ_BUILD)/settings_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 \
	  -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus tests/fuzz/corpus

# The soak of setup.exe under Wine: SOAK_RUNS ordinary runs with both cores busy, on the desktop
# test bed (root), each checked for an early window and for the desktop coming back.
SOAK_RUNS ?= 50
soak-wine: build windows ## setup.exe SOAK_RUNS=50 times under Wine on the desktop test bed (root)
	@tests/support/desktop-bed.sh --xorg --wm --pulse tests/windows/wine_e2e.sh soak-$(SOAK_RUNS) \
	  $(CURDIR)/$(WIN64_BUILD)/bin $(CURDIR)/$(BUILD)/bin

# Only the valgrind memcheck of the start-up (also part of `make test`).
valgrind: build ## only the memcheck of the start-up (also part of make test)
	@cd $(BUILD) && ctest --output-on-failure -R '^valgrind\.'

screenshot: build ## make docs/screenshot.png: the dialog on simulated hardware
	@scripts/screenshot.sh $(BUILD)/bin/setup-simulated docs/screenshot.png

# `make bench`: figures against their floors, in release mode (bench/bench.mk).
-include bench/bench.mk

# The Debian package: build-deb/korvane-setup_VERSION_ARCH.deb, checked by lintian. It installs
# only what dpkg-buildpackage and lintian need and the package's Build-Depends.
DEB_BUILD ?= build-deb
deb: ## the Debian package in build-deb/, checked by lintian (installs only its Build-Depends)
	@scripts/install-deps.sh --deb
	@scripts/make-deb.sh $(DEB_BUILD)

# The Windows download: build-zip/korvane-setup-VERSION-windows.zip, to be unpacked straight
# into the game's folder. Its programs alone (no tests, no Linux build) are built in build-zip/win32
# and build-zip/win64; needs only the MinGW-w64 toolchain, CMake, Ninja and zip, and no root where
# they are installed (install-deps.sh --windows names what is missing).
ZIP_BUILD ?= build-zip
ZIP_CMAKE = -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64
windows-zip: ## the Windows download in build-zip/: both word sizes, no root needed (install-deps.sh --windows)
	@scripts/install-deps.sh --windows
	$(call configure_once,$(ZIP_BUILD)/win32,$(ZIP_CMAKE)-i686.cmake)
	@cmake --build $(ZIP_BUILD)/win32 -j $(JOBS)
	$(call configure_once,$(ZIP_BUILD)/win64,$(ZIP_CMAKE)-x86_64.cmake)
	@cmake --build $(ZIP_BUILD)/win64 -j $(JOBS)
	@scripts/make-windows-zip.sh $(ZIP_BUILD)/win32/bin $(ZIP_BUILD)/win64/bin $(ZIP_BUILD)

# The release's downloads in build-dist/: the source tarball, the Debian package for this
# machine's release (scripts/make-deb.sh, in build-deb), the Windows zip and their SHA256SUMS.
DIST_BUILD ?= build-dist
dist: windows-zip ## the release's downloads in build-dist/: source tarball, .deb, Windows zip, SHA256SUMS
	@scripts/install-deps.sh --deb
	@scripts/make-dist.sh $(DIST_BUILD) $(DEB_BUILD) $(ZIP_BUILD)

# The checked-in .clang-format over every C++ file of the project (format-check: CI).
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h')
format: deps ## apply the checked-in .clang-format to every C++ file
	@clang-format -i $(FORMAT_FILES)
format-check: deps ## check the formatting of every C++ file (CI)
	@clang-format --dry-run --Werror $(FORMAT_FILES)

clean: ## remove every build folder
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(REL_BUILD) $(WIN64_BUILD) $(WIN32_BUILD) $(DEB_BUILD) $(ZIP_BUILD) $(DIST_BUILD)

# `make help`: every target with its `##` text, from this file and the ones it includes; a
# .PHONY target without one is listed as such, so none goes missing.
HELP_AWK = FNR == 1 { cont = 0 } \
  cont || /^\.PHONY:/ { for (i = 1; i <= NF; i++) if ($$i != ".PHONY:" && $$i != "\\") phony[$$i] = 1; \
    cont = ($$NF == "\\"); next } \
  /^[A-Za-z0-9_.-]+:([^=]|$$).*\#\# / { name = $$0; sub(/:.*/, "", name); text = $$0; \
    sub(/^[^\#]*\#\# /, "", text); printf "  %-15s %s\n", name, text; doc[name] = 1 } \
  END { for (t in phony) if (!(t in doc)) printf "  %-15s (no description)\n", t }
help: ## this list
	@echo "make TARGET [VARIABLE=value ...]; the targets:"
	@awk '$(HELP_AWK)' $(MAKEFILE_LIST)
	@echo "Variables: JOBS (parallel jobs, default every processor), WERROR=ON (warnings fail the build),"
	@echo "  SOAK_RUNS, FUZZ_SECONDS, BENCH_ARGS, BENCH_WINE_RUNS, BENCH_DESKTOP_ROUNDS, BENCH_DESKTOP_ARGS,"
	@echo "  BENCH_DESKTOP_SERIES; the build folders BUILD, WIN64_BUILD, ..."
