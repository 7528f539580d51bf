# `make bench`: release build in build-bench, then the benchmark series and its table
# (BENCHMARKS.md). Not part of `make test`. Included by the Makefile.
BENCH_BUILD ?= build-bench

.PHONY: bench
bench:
	@scripts/install-deps.sh
	@bench/run-bench.sh $(BENCH_BUILD)
