// KovPageW.dll as the scanning programs load it: GetDLLObject (stdcall) hands
// out the engine object, whose operations and the client's callback are
// plain member calls. The lane has no scan engine: a scan list still makes
// the component call the lane's callback from its own thread (the start of
// the list, then its messages and "ScanEnd").
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kov/library_export.h"
#include "kov/plugin_factory.h"
#include "kov/scan_page.h"
#include "kov/win_handles.h"
#include "lane_wait.h"

namespace lane {
namespace {

// A client's callback: it answers every operation with its own number, so a
// call through the wrong slot or convention shows.
class NumberedCallback final : public kov::IScanPageCallback {
 public:
  uint32_t OnScanObject(kov::VNScanEvent*) override { return 1; }
  uint32_t OnVirusFound(kov::VNScanEvent*) override { return 2; }
  uint32_t OnScanResult(kov::VNScanEvent*) override { return 3; }
  uint32_t OnReserved4(kov::VNScanEvent*) override { return 4; }
  uint32_t OnBackupFailed(kov::VNScanEvent*) override { return 5; }
  uint32_t OnReserved6(kov::VNScanEvent*) override { return 6; }
  uint32_t OnReserved7(kov::VNScanEvent*) override { return 7; }
  uint32_t OnReserved8(kov::VNScanEvent*) override { return 8; }
  uint32_t OnMessage(const char*, uint32_t) override { return 9; }
  uint32_t OnReserved10(uintptr_t) override { return 10; }
  uint32_t OnReserved11(uintptr_t) override { return 11; }
  uint32_t OnReserved12(uintptr_t) override { return 12; }
  uint32_t OnReserved13(uintptr_t) override { return 13; }
  uint32_t OnReserved14(uintptr_t) override { return 14; }
  uint32_t ScanStart() override { return 15; }
  uint32_t ScanEnd() override { return 16; }
};

// Records what the component calls back: the objects of OnScanObject and
// the messages, with the thread they came on.
class RecordingCallback final : public kov::IScanPageCallback {
 public:
  // Guards the two lists and `thread`: the component's thread writes them while the test's thread
  // reads them.
  std::mutex mutex;
  std::vector<std::string> objects, messages;
  DWORD thread = 0;
  // A manual-reset event, initially unset. Once the end message sets it, it stays set, so a wait
  // that starts after the scan has ended still returns at once.
  kov::ScopedHandle ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};

  uint32_t OnScanObject(kov::VNScanEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex);
    // A missing event or name is kept as "(null)", so it can't pass for the empty object name that
    // the test expects at the start of a list.
    objects.push_back(event && event->object ? event->object : "(null)");
    thread = ::GetCurrentThreadId();
    return 0;
  }
  uint32_t OnVirusFound(kov::VNScanEvent*) override { return kov::kPageAnswerDefault; }
  uint32_t OnScanResult(kov::VNScanEvent*) override { return 0; }
  uint32_t OnReserved4(kov::VNScanEvent*) override { return 0; }
  uint32_t OnBackupFailed(kov::VNScanEvent*) override { return kov::kPageAnswerDefault; }
  uint32_t OnReserved6(kov::VNScanEvent*) override { return 0; }
  uint32_t OnReserved7(kov::VNScanEvent*) override { return 0; }
  uint32_t OnReserved8(kov::VNScanEvent*) override { return 1; }
  uint32_t OnMessage(const char* text, uint32_t length) override {
    std::lock_guard<std::mutex> lock(mutex);
    // Takes exactly `length` characters, so the text need not end with a zero.
    messages.emplace_back(text, length);
    // The event is set with the mutex still held. The test takes the same mutex after its wait, so
    // it reads the lists only once this call has let go of them.
    if (messages.back() == kov::kScanPageEndMessage) ::SetEvent(ended.Get());
    return 0;
  }
  uint32_t OnReserved10(uintptr_t) override { return 0; }
  uint32_t OnReserved11(uintptr_t) override { return 0; }
  uint32_t OnReserved12(uintptr_t) override { return 0; }
  uint32_t OnReserved13(uintptr_t) override { return 0; }
  uint32_t OnReserved14(uintptr_t) override { return 0; }
  uint32_t ScanStart() override { return 0; }
  uint32_t ScanEnd() override { return 0; }
};

TEST(LaneScanPage, ScanListAndStopCallTheClientBackFromTheComponentsThread) {
  kov::ScopedLibrary library(::LoadLibraryA(kov::kScanPageLibrary));
  auto get_object = kov::GetExport<kov::GetDLLObjectFn>(library.Get(), kov::kScanPageFactoryExport);
  ASSERT_TRUE(get_object);
  // The factory's pointer goes through StepBackObject before the cast; the engine's methods are
  // called only on the result.
  auto* engine =
      static_cast<kov::IScanPageEngine*>(kov::StepBackObject(get_object(kov::kScanPageEngineObject, 0)));
  ASSERT_NE(nullptr, engine);
  EXPECT_EQ(1, engine->SetCallerName("Lane"));
  const struct {
    const char* name;
    bool stop;  // Stop right after ScanList
  } cases[] = {{"a list scanned to its end", false}, {"a list stopped at once", true}};
  // The names in a list are zero-terminated one after another, and an empty name ends it. This
  // list holds one name, for a target that isn't expected to exist.
  const wchar_t list[] = L"LANE-NO-SUCH-TARGET\0\0";
  for (const auto& c : cases) {
    // Each case records into its own callback, while the engine is shared by both.
    RecordingCallback callback;
    ASSERT_EQ(1, engine->SetCallback(&callback)) << c.name;
    ASSERT_EQ(1, engine->ScanList(list, 0x4015, "Lane")) << c.name;
    if (c.stop) {
      EXPECT_EQ(1, engine->Stop()) << c.name;
    }
    // ScanList returns without waiting for the scan, so the end message is what tells the test
    // that the results are complete. The long limit allows for slow emulation.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(callback.ended.Get(), lane::WaitLimitMs())) << c.name;
    std::lock_guard<std::mutex> lock(callback.mutex);
    // A list stopped at once may end before its start was reported, so the object and the thread
    // are checked only for the list that runs to its end.
    if (!c.stop) {
      // The start of the list, reported with an empty object name.
      ASSERT_FALSE(callback.objects.empty()) << c.name;
      EXPECT_EQ("", callback.objects[0]) << c.name;
      EXPECT_NE(0u, callback.thread) << c.name;
      EXPECT_NE(::GetCurrentThreadId(), callback.thread) << c.name << ": from the component's thread";
    }
    // Both cases must finish the same way: a stopped list also sends the end message, and nothing
    // may follow it.
    ASSERT_FALSE(callback.messages.empty()) << c.name;
    EXPECT_EQ(kov::kScanPageEndMessage, callback.messages.back()) << c.name;
    // The callback is local to this pass of the loop, so the engine must drop its pointer before
    // the object goes away.
    EXPECT_EQ(1, engine->SetCallback(nullptr)) << c.name;
  }
  EXPECT_EQ(0, engine->Release()) << "the last reference ends the session and destroys the engine";
}

TEST(LaneScanPage, EngineTakesACallerNameAndACallback) {
  kov::ScopedLibrary library(::LoadLibraryA(kov::kScanPageLibrary));
  auto get_object = kov::GetExport<kov::GetDLLObjectFn>(library.Get(), kov::kScanPageFactoryExport);
  ASSERT_TRUE(get_object);
  // An object number the factory doesn't know gives null, not some other object.
  EXPECT_EQ(nullptr, get_object(kov::kScanPageEngineObject + 1, 0));
  auto* engine =
      static_cast<kov::IScanPageEngine*>(kov::StepBackObject(get_object(kov::kScanPageEngineObject, 0)));
  ASSERT_NE(nullptr, engine);
  EXPECT_EQ(1, engine->SetCallerName("Lane"));
  uintptr_t value = 0;
  EXPECT_EQ(1, engine->QueryValue(kov::kScanPageValueUi, &value));
  EXPECT_EQ(kov::kScanPageShowsWindow, value);
  EXPECT_EQ(0, engine->QueryValue(kov::kScanPageValueUi + 1, &value)) << "an unknown value";

  NumberedCallback ours;
  // Starts out non-null so that the null expected below can only come from GetCallback writing it.
  kov::IScanPageCallback* installed = &ours;
  EXPECT_EQ(1, engine->GetCallback(&installed));
  EXPECT_EQ(nullptr, installed) << "none before one is installed";
  EXPECT_EQ(1, engine->SetCallback(&ours));
  EXPECT_EQ(1, engine->GetCallback(&installed));
  // Fatal on a mismatch, because the next line calls through this pointer.
  ASSERT_EQ(&ours, installed);
  // Each operation returns its own number, so 16 shows that the call landed in the last slot; a
  // neighbouring slot would give another number.
  EXPECT_EQ(16u, installed->ScanEnd()) << "the last of the sixteen operations";
  EXPECT_EQ(1, engine->SetCallback(nullptr));

  // The factory's reference counts as 1, so AddRef gives 2 and two releases bring it to 1 and then
  // 0. `engine` must not be used after that.
  EXPECT_EQ(2, engine->AddRef());
  EXPECT_EQ(1, engine->Release());
  EXPECT_EQ(0, engine->Release()) << "the last reference destroys the engine";
}

}  // namespace
}  // namespace lane
