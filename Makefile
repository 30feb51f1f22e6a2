# Two commands on a fresh Debian machine:
#   make run    installs what is missing, builds and starts the program
#   make test   installs what is missing, builds and runs every test suite
BUILD ?= build
# Jobs for the build and the C++ tests: one a core, at least 2, at most 16 (a bigger machine's
# compilers of the GTK and WebKit sources would outgrow its memory before they finish sooner).
JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); [ $$n -lt 2 ] && n=2; [ $$n -gt 16 ] && n=16; echo $$n)
CMAKE_FLAGS ?=
# Seconds each fuzzing harness runs for in `make fuzz`.
FUZZ_SECONDS ?= 20
# The tree built with AddressSanitizer and UndefinedBehaviorSanitizer, for `make test-sanitize`.
SANITIZE_BUILD ?= build-sanitize

.PHONY: all deps configure build run test test-cpp test-ui test-e2e fuzz test-sanitize bench install clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/src/quorvix-vidirir

test: build
	@JOBS=$(JOBS) scripts/run-tests.sh $(BUILD)

test-cpp: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-ui: deps
	@cd ui && npx tsc --noEmit -p . && npx vitest run

test-e2e: build
	@scripts/run-e2e.sh $(BUILD)

fuzz: deps
	@JOBS=$(JOBS) fuzz/run_fuzzers.sh $(BUILD)/fuzz $(FUZZ_SECONDS)

test-sanitize: deps
	@JOBS=$(JOBS) scripts/run-sanitized-tests.sh $(SANITIZE_BUILD) $(CMAKE_FLAGS)

bench: build
	@scripts/run-benchmarks.sh $(BUILD)

install: build
	@cmake --install $(BUILD)

clean:
	@rm -rf $(BUILD) $(SANITIZE_BUILD) build-ui
