# Korvane Setup: `make run` builds and opens the dialog, `make test` builds and runs every test.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_CXX   ?= clang++-14

.PHONY: all deps configure build run test test-sanitize fuzz valgrind screenshot bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)/bin/setup

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 120

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	@if [ ! -f $(ASAN_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVN_SANITIZE=address,undefined; fi
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/faults/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# A bounded libFuzzer run of the settings reader; new inputs go to $(FUZZ_BUILD)/corpus,
# the seed corpus in tests/fuzz/corpus is only read.
fuzz: deps
	@mkdir -p $(FUZZ_BUILD)/corpus
	@$(FUZZ_CXX) -std=c++20 -g -O1 -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
	  settings/settings.cpp tests/fuzz/settings_checks.cpp tests/fuzz/settings_fuzz.cpp \
	  -o $(FUZZ_BUILD)/settings_fuzz
	@$(FUZZ_BUILD)/settings_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 \
	  -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus tests/fuzz/corpus

# Only the valgrind memcheck of the start-up (also part of `make test`).
valgrind: build
	@cd $(BUILD) && ctest --output-on-failure -R '^valgrind\.'

screenshot: build
	@scripts/screenshot.sh $(BUILD)/bin/setup-simulated docs/screenshot.png

# `make bench`: figures against their floors, in release mode (bench/bench.mk).
-include bench/bench.mk

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
