# make run   set up, build, start the local backend and open the app
# make test  set up, build and run every test suite
# make bench the benchmarks (not part of test)
# make fuzz  every fuzz target for FUZZ_SECONDS each (default 600)
SHELL := /bin/bash
CMAKE_DIR := build/cmake
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON
JOBS ?= $(shell nproc)

# KORVANE_BACKEND_PORT moves the local backend off 54321, so two checkouts can be tested at once: the front-end
# is built against it, the end-to-end files start their backend there, and their update server listens two above.
ifdef KORVANE_BACKEND_PORT
export VITE_BACKEND_URL := http://127.0.0.1:$(KORVANE_BACKEND_PORT)
CMAKE_FLAGS += -DKORVANE_UPDATE_E2E_PORT=$(shell echo $$(($(KORVANE_BACKEND_PORT) + 2)))
endif

.PHONY: deps configure backend-env build build-ui build-native run test bench fuzz clean

deps:
	scripts/install-deps

configure:
	cmake -S . -B $(CMAKE_DIR) $(CMAKE_FLAGS) >/dev/null

# The front-end build reads the local backend's anon key, so the key exists before it.
backend-env: configure
	cmake --build $(CMAKE_DIR) -j $(JOBS) --target korvane-backend
	@mkdir -p .local
	@[ -f .local/backend.env ] || { build/bin/korvane-backend --init-env .local/backend.env && chmod 0600 .local/backend.env; }

# The host embeds the front-end's build output, so the ui is built before it.
build-ui: backend-env
	cd ui && npm run --silent build

build-native: build-ui
	cmake --build $(CMAKE_DIR) -j $(JOBS)

build: build-native

run: deps build
	scripts/run-app

test: deps build
	scripts/run-tests

bench: deps build
	scripts/run-bench

FUZZ_SECONDS ?= 600
fuzz: deps
	JOBS=$(JOBS) scripts/run-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
