# The two commands: `make demo` (a local call on the demo grids) and `make test` (every test).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all configure test demo bench bootstrap clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja

bootstrap:
	@scripts/bootstrap

test: bootstrap
	$(MAKE) all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# A local call on the demo grids in this terminal. C: is the build directory, so that the
# program's DOS paths stay short (C:\DEMO\SLX\SLX) whatever the checkout's path.
demo: bootstrap
	$(MAKE) all
	BUILD="$(abspath $(BUILD))" scripts/make-demo $(BUILD)/demo
	cd $(BUILD)/demo/SLX && SLX_DRIVE_C="$(abspath $(BUILD))" ./slx

# Every benchmark, printed as one table of figures beside their references (a few minutes).
bench: bootstrap
	$(MAKE) all
	BUILD="$(abspath $(BUILD))" scripts/bench

clean:
	rm -rf $(BUILD)
