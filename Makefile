# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test bench clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/morvikx morvikx.ipl

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Times bench/ under morvikx, morvik and the other interpreters (RUNS each).
RUNS ?= 5
bench: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target morvikx morvik
	bench/run --build $(BUILD) --runs $(RUNS)

clean:
	rm -rf $(BUILD)
