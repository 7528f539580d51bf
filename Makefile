# Korvane Setup: `make run` builds and opens the dialog, `make test` builds and runs every test.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps configure build run test screenshot clean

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

screenshot: build
	@scripts/screenshot.sh $(BUILD)/bin/setup-simulated docs/screenshot.png

clean:
	rm -rf $(BUILD)
