# `make bench`: release build in build-bench, then the benchmark series and its table
# (BENCHMARKS.md). Not part of `make test`. Included by the Makefile.
BENCH_BUILD ?= build-bench

.PHONY: bench bench-wine
bench:
	@scripts/install-deps.sh
	@bench/run-bench.sh $(BENCH_BUILD)

# setup.exe under Wine against a bare Win32 window, on a virtual X server.
bench-wine: build windows
	@xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
	  bench/wine-first-frame.sh $(WIN64_BUILD)/bin $(BUILD)/bin
