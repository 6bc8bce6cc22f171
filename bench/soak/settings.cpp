/*
 * Fills a Settings from the environment; a number or switch that is unset or empty leaves the
 * value already there. The numbers come first, and the first bad one ends the read with its
 * reason. Then come the replay name, the switches and the paths, of which only the replay name can
 * still fail.
 */
#include "bench/soak/settings.h"

#include <cstdlib>
#include <string_view>

namespace soak {

namespace {

const char* Given(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

bool Number(const char* name, double lo, double hi, double& out, std::string& error) {
  const char* v = Given(name);
  if (!v) return true;
  char* end = nullptr;
  double d = std::strtod(v, &end);
  // Text left over after the number is refused, and the range test is a negation so that "nan",
  // which compares false with everything, is refused too.
  if (*end != '\0' || !(d >= lo && d <= hi)) {
    error = std::string(name) + ": not a number from " + std::to_string(int(lo)) + " to " + std::to_string(int(hi)) +
            ": \"" + v + "\"";
    return false;
  }
  out = d;
  return true;
}

}  // namespace

bool ReadSettings(Settings& s, std::string& error) {
  double callers = s.Callers, seed = double(s.Seed);
  if (!Number("SOAK_CALLERS", 1, 500, callers, error) || !Number("SOAK_SECONDS", 10, 7 * 24 * 3600, s.Seconds, error) ||
      !Number("SOAK_SEED", 0, 4294967295.0, seed, error) || !Number("SOAK_SLACK", 0, 600, s.Slack, error) ||
      !Number("SOAK_SAMPLE", 0.2, 600, s.SampleEvery, error))
    return false;
  s.Callers = int(callers);
  s.Seed = uint64_t(seed);
  if (const char* r = Given("SOAK_REPLAY")) {
    std::string_view v(r);
    size_t dot = v.find('.');
    int slot = 0, call = -1;
    if (dot != std::string_view::npos) {
      slot = std::atoi(std::string(v.substr(0, dot)).c_str());
      call = std::atoi(std::string(v.substr(dot + 1)).c_str());
    }
    // "3.12" gives slot 3 and call 12; without a dot, call stays -1 and is refused here.
    if (slot < 1 || slot > 500 || call < 0 || v.find_first_not_of("0123456789.") != std::string_view::npos) {
      error = std::string("SOAK_REPLAY: not NODE.CALL (as the report names a call, 17.4): \"") + r + "\"";
      return false;
    }
    s.ReplaySlot = slot;
    s.ReplayCall = call;
    s.Trace = true;
  }
  // Read after the replay, so SOAK_TRACE=0 can silence the trace a replay turned on.
  if (const char* t = Given("SOAK_TRACE")) s.Trace = std::string_view(t) != "0";
  if (const char* k = Given("SOAK_KEEP")) s.Keep = std::string_view(k) != "0";
  s.Build = Given("SOAK_BUILD") ? Given("SOAK_BUILD") : SLX_BUILD_DIR;
  // The programs start in their nodes' directories: the build is named from the root.
  if (char* real = realpath(s.Build.c_str(), nullptr)) {
    // realpath allocated this buffer; a path it cannot resolve stays as given.
    s.Build = real;
    std::free(real);
  }
  s.Source = SLX_SOURCE_DIR;
  return true;
}

}  // namespace soak
