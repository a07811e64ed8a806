# make run   set up, build, start the local backend and open the app
# make test  set up, build and run every test suite
# make bench the benchmarks (not part of test)
SHELL := /bin/bash
CMAKE_DIR := build/cmake
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON
JOBS ?= $(shell nproc)

.PHONY: deps build build-ui build-native run test bench clean

deps:
	scripts/install-deps

# The host embeds the front-end's build output, so the ui is built first.
build-ui:
	cd ui && npm run --silent build

build-native:
	cmake -S . -B $(CMAKE_DIR) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(CMAKE_DIR) -j $(JOBS)

build: build-ui build-native

run: deps build
	scripts/run-app

test: deps build
	scripts/run-tests

bench: deps build
	scripts/run-bench

clean:
	rm -rf build
