# `make bench`: release build in build-bench, then the benchmark series and its table
# (BENCHMARKS.md). Not part of `make test`. Included by the Makefile.
BENCH_BUILD ?= build-bench

.PHONY: bench bench-wine bench-desktop
bench: ## benchmark figures against their floors, in release mode (BENCHMARKS.md)
	@scripts/install-deps.sh
	@bench/run-bench.sh $(BENCH_BUILD)

# setup.exe under Wine against its floors: on a virtual X server, then on the desktop test bed
# (Xorg's dummy driver, whose RandR really switches modes; a window manager; PulseAudio), which
# needs root: without it that half is skipped, and said so.
BENCH_WINE_RUNS ?= 21
bench-wine: build windows ## setup.exe's start-up under Wine against its floor (the desktop half needs root)
	@xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
	  bench/wine-first-frame.sh $(WIN64_BUILD)/bin $(BUILD)/bin $(BENCH_WINE_RUNS) \
	  "Xvfb 1024x768x24, no window manager, no sound server"
	@echo
	@status=0; tests/support/desktop-bed.sh --xorg --wm --pulse \
	  bench/wine-first-frame.sh $(WIN64_BUILD)/bin $(BUILD)/bin $(BENCH_WINE_RUNS) \
	  "Xorg dummy 1024x768x24 with RandR, openbox, PulseAudio" || status=$$?; \
	  if [ $$status = 77 ]; then echo "(the mode-switching desktop was skipped)"; else exit $$status; fi

# The Linux dialog's start-up on the desktop test bed that really switches modes, against its
# floor, with 1, 2 and 4 monitors: on 2 cores, then on every core. Needs root (the bed's Xorg):
# without it, skipped with status 77.
BENCH_DESKTOP_ROUNDS ?= 15
bench-desktop: ## the dialog's start-up on the mode-switching desktop against its floor (root; BENCH_DESKTOP_ROUNDS=15)
	@scripts/install-deps.sh
	@bench/desktop-bench.sh $(BENCH_BUILD) $(BENCH_DESKTOP_ROUNDS)
