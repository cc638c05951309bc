# Entry points: `make play` runs the local stack and the client, `make test` builds and runs
# every test under the sanitizers. Everything else is a helper for developers.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PRESET ?= asan

.PHONY: all setup build test fuzz play bench bench-fight bench-service bench-chat format clean

all: build

setup:
	@scripts/setup

build: setup
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

# The fuzz targets under clang's libFuzzer (ASan, UBSan with float-cast-overflow): the build,
# the room protocol's tests and every target over its corpus, then FUZZ_SECONDS of fuzzing each.
# FUZZ_CI=1 fuzzes as CI does instead: a fixed seed and number of runs per target (fuzz/run.sh).
FUZZ_SECONDS ?= 300
FUZZ_CI ?=
fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)
	fuzz/run.sh $(if $(FUZZ_CI),--ci,$(FUZZ_SECONDS))

play: setup
	@JOBS=$(JOBS) scripts/play

bench: setup
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target spire_bench
	build/release/bench/spire_bench --benchmark_counters_tabular=true

# A fight on a tower floor: the master client's frames with 100 monsters and 20 hunting players,
# and the room service's load (about a minute; see bench/README.md).
bench-fight: setup
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target spire spire-service spire-rooms spire-bots
	bench/fight/run.sh build/release

# The game service under wrk, beside nginx and pgbench (minutes; see bench/service/README.md).
# The room service's runs are bench/rooms/run.sh (see bench/rooms/README.md).
bench-service:
	@scripts/setup --bench
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target spire-service
	bench/service/run.sh build/release

# Chat broadcast: the most clients on one channel that the chat service serves on one core with
# 95 % of messages within 250 ms, beside a Node.js WebSocket broadcast server (about ten minutes
# with three searches a side; see bench/chat/README.md). CHAT_ARGS adds options to bench/chat/run.py.
CHAT_ARGS ?= --repeat 3
bench-chat:
	@scripts/setup --bench
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target spire-rooms spire-bots
	bench/chat/run.py build/release $(CHAT_ARGS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
