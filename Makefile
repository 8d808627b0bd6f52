# A thin wrapper over CMake. `make run` and `make test` install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Where `make install` puts Roza: the user's own folders unless told otherwise.
PREFIX ?= $(HOME)/.local
ifneq ($(CI),)
CMAKE_FLAGS += -DROZA_WERROR=ON
endif

.PHONY: all deps configure build run test sanitize bench format clean install uninstall

all: build

deps:
	@bash scripts/ensure-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-roza $(BUILD)/roza

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The GoogleTest programs and the program itself built under AddressSanitizer (build-asan) and
# ThreadSanitizer (build-tsan), and run there (scripts/sanitize).
sanitize: deps
	@CMAKE_FLAGS="$(CMAKE_FLAGS)" bash scripts/sanitize $(JOBS)

# The program, its desktop entry and icon, and what it reads beside itself, under $(PREFIX). Only what
# it installs is built: the program and its web engine module, not the tests and benchmarks.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target roza roza_webengine
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@bash scripts/uninstall-roza "$(PREFIX)"

bench: build
	@bash scripts/bench $(BUILD)

format: deps
	@bash scripts/format

clean:
	@rm -rf $(BUILD)
