/*
 * Tests the device integrity check: how observations turn into findings, how the tracer PID and
 * the preload file are read from text, and what the live process probe reports. The findings come
 * from findingsFor applied to a QORIntegrityObservations value. observeProcess fills that value
 * from the environment, the process status and the Device flag, unless an installed probe supplies
 * it instead. Several tests change shared state (environment variables, the device flag, the
 * probe) and set it back before they end, so that later tests see the live defaults.
 */
#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "qor/platform/devices/Device.h"
#include "qor/sdk/integrity/QORDeviceIntegrity.h"
#include "qor/sdk/integrity/QORIntegrityArtifact.h"

namespace {

using qor::QORDeviceIntegrity;
using qor::QORIntegrityFinding;
using qor::QORIntegrityObservations;

// Each sign gives findings with a fixed code: 320 for the tracer, 321 for each preload source, 322
// for root and 323 for the device flag. They always come in that order, so two preload sources
// give two 321 findings one after the other.
TEST(IntegrityFindings, OneFindingPerSignInAFixedOrder) {
  const struct {
    const char* name;
    QORIntegrityObservations seen;
    std::vector<QORIntegrityFinding> findings;
  } cases[] = {
      {"nothing", {}, {}},
      {"a tracer", {31, {}, false, false}, {{320, "DEBUGGER_ATTACHED", "TracerPid 31"}}},
      {"two preload sources",
       {0, {"LD_PRELOAD", "/etc/ld.so.preload"}, false, false},
       {{321, "INJECTED_LIBRARY", "LD_PRELOAD"}, {321, "INJECTED_LIBRARY", "/etc/ld.so.preload"}}},
      {"root", {0, {}, true, false}, {{322, "RUNNING_AS_ROOT", "euid 0"}}},
      {"the device's flag", {0, {}, false, true}, {{323, "DEVICE_COMPROMISED", "device integrity flag"}}},
      {"everything",
       {7, {"LD_AUDIT"}, true, true},
       {{320, "DEBUGGER_ATTACHED", "TracerPid 7"},
        {321, "INJECTED_LIBRARY", "LD_AUDIT"},
        {322, "RUNNING_AS_ROOT", "euid 0"},
        {323, "DEVICE_COMPROMISED", "device integrity flag"}}},
  };
  // The findings vectors are compared whole, so a wrong code, name, detail or order fails the
  // case.
  for (const auto& c : cases) EXPECT_EQ(QORDeviceIntegrity::findingsFor(c.seen), c.findings) << c.name;
}

// Only a TracerPid line holding a non-negative number that fits gives a PID, and spaces around the
// number are allowed. A missing line, a word, a negative or overflowing value, or another key that
// merely ends in TracerPid all give 0. For the preload file, only blank lines and # comments count
// as listing nothing.
TEST(IntegrityFindings, TheTracerAndThePreloadListAreReadFromTheirFiles) {
  const struct {
    const char* status;
    int64_t tracerPid;
  } statuses[] = {
      {"Name:\ttest\nState:\tR (running)\nTracerPid:\t0\nUid:\t0\t0\t0\t0\n", 0},
      {"Name:\ttest\nTracerPid:\t12345\n", 12345},
      {"TracerPid:   88  \n", 88},
      {"Name:\ttest\n", 0},
      {"TracerPid:\tmany\n", 0},
      {"TracerPid:\t-4\n", 0},
      {"TracerPid:\t99999999999999999999999\n", 0},
      {"PPid:\t1\nNotTracerPid:\t5\n", 0},
      {"", 0},
  };
  for (const auto& c : statuses) EXPECT_EQ(QORDeviceIntegrity::tracerPidFromStatus(c.status), c.tracerPid) << c.status;

  const struct {
    const char* file;
    bool lists;
  } preloads[] = {
      {"", false},
      {"\n  \n\t\n", false},
      {"# nothing preloaded\n", false},
      {"/usr/lib/libhook.so\n", true},
      {"   /usr/lib/libhook.so   ", true},
      {"# a comment\nlibhook.so\n", true},
  };
  for (const auto& c : preloads) EXPECT_EQ(QORDeviceIntegrity::listsPreloadedObjects(c.file), c.lists) << c.file;
}

// Sets an environment variable for one scope, restoring what was there.
class ScopedEnv {
 public:
  // The old value is saved before setenv, so the destructor can restore it; a variable that was
  // unset before is unset again rather than left empty. name_ keeps the caller's pointer, so the
  // name must outlive this object, as the string literals used here do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(IntegrityFindings, TheProcessProbeSeesTheEnvironmentAndTheDevice) {
  const auto sources = [] { return QORDeviceIntegrity::observeProcess().preloadSources; };
  const auto has = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  {
    // An empty LD_PRELOAD or LD_AUDIT loads nothing, so neither may appear as a preload source.
    ScopedEnv preload("LD_PRELOAD", "");
    ScopedEnv audit("LD_AUDIT", "");
    EXPECT_FALSE(has(sources(), "LD_PRELOAD")) << "an empty value loads nothing";
    EXPECT_FALSE(has(sources(), "LD_AUDIT"));
  }
  {
    ScopedEnv preload("LD_PRELOAD", "/nonexistent/libhook.so");
    EXPECT_TRUE(has(sources(), "LD_PRELOAD"));
  }
  {
    ScopedEnv audit("LD_AUDIT", "libaudit.so");
    EXPECT_TRUE(has(sources(), "LD_AUDIT"));
  }
  // setIntegrityCompromised sets the flag that observeProcess reports as deviceFlagged; reset
  // clears it so that later tests see it unset.
  platform::Device::setIntegrityCompromised(true);
  EXPECT_TRUE(QORDeviceIntegrity::observeProcess().deviceFlagged);
  platform::Device::reset();
  EXPECT_FALSE(QORDeviceIntegrity::observeProcess().deviceFlagged);
}

TEST(IntegrityFindings, TheProcessProbeSeesATracer) {
  // The pipe carries the child's result to the parent as one int64_t; -1 means PTRACE_TRACEME
  // failed in the child.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The parent becomes this process's tracer.
    int64_t seen = -1;
    // After PTRACE_TRACEME the parent is this process's tracer, so observeProcess should report
    // the parent's PID as tracerPid.
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) seen = QORDeviceIntegrity::observeProcess().tracerPid;
    (void)!::write(fds[1], &seen, sizeof seen);
    ::_exit(0);
  }
  ::close(fds[1]);
  // Stays -2 unless the child's value arrives; read is true only when all 8 bytes came through,
  // and waitpid then reaps the child.
  int64_t seen = -2;
  const bool read = ::read(fds[0], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(read);
  // Where PTRACE_TRACEME fails, the test is skipped instead of failed.
  if (seen == -1) GTEST_SKIP() << "tracing is not allowed here";
  EXPECT_EQ(seen, parent);
}

TEST(IntegrityFindings, AnInstalledProbeDecidesWhatTheCheckSees) {
  // The probe reports root and the device flag, so artifacts() yields two records, 322 then 323,
  // in findingsFor's order.
  QORDeviceIntegrity::setProbe([] { return QORIntegrityObservations{0, {}, true, true}; });
  const auto records = QORDeviceIntegrity::artifacts();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->requestDictionary(),
            (platform::Json{{"type", 322}, {"className", "IntegrityArtifact"}, {"finding", "RUNNING_AS_ROOT"},
                            {"detail", "euid 0"}}));
  EXPECT_EQ(records[1]->type(), 323);

  // An empty probe goes back to the live observation, so check() must equal
  // findingsFor(observeProcess()).
  QORDeviceIntegrity::setProbe({});
  EXPECT_EQ(QORDeviceIntegrity::check(), QORDeviceIntegrity::findingsFor(QORDeviceIntegrity::observeProcess()));
}

}  // namespace
