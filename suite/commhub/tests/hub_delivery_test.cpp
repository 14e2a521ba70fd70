// What senders are told: a post never waits for the receiver's sink, a send
// that its receiver cannot take in time is not delivered at all, a crashed
// client's slot is given back, and a sink may talk to the thread that
// releases its object.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "client_table.h"
#include "hub_connection.h"
#include "hub_test_support.h"

namespace {

using kov::hub::HubConnection;

// Releases a communication object of this process's hub core.
struct ObjectReleaser {
  void operator()(kov::ICommObject* object) const {
    if (object) object->Release();
  }
};
using Object = std::unique_ptr<kov::ICommObject, ObjectReleaser>;

// A sink that stops at its first message until the test lets it go.
class BusySink : public kov::IHubSink {
 public:
  BusySink()
      : entered_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        go_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  int __stdcall OnHubMessage(unsigned message, const void*, int) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      messages_.push_back(message);
    }
    SetEvent(entered_.Get());
    WaitForSingleObject(go_.Get(), hub_test::kWaitMs);
    return 40 + static_cast<int>(message);
  }
  bool WaitEntered() { return WaitForSingleObject(entered_.Get(), hub_test::kWaitMs) == WAIT_OBJECT_0; }
  void LetGo() { SetEvent(go_.Get()); }
  std::vector<unsigned> Messages() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
  }

 private:
  kov::ScopedHandle entered_, go_;
  std::mutex lock_;
  std::vector<unsigned> messages_;
};

TEST(HubDelivery, BusySinkTakesPostsAndRefusesSendsItCannotTakeInTime) {
  BusySink busy;
  hub_test::RecordingSink other;
  Object receiver(HubConnection::Join(&busy, "HubTest.Busy"));
  Object bystander(HubConnection::Join(&other, "HubTest.Bystander"));
  Object sender(HubConnection::Join(nullptr, "HubTest.BusySender"));
  ASSERT_TRUE(receiver && bystander && sender);

  ASSERT_EQ(kov::kHubSent, sender->SendToProgram("HubTest.Busy", 1, nullptr, 0));
  ASSERT_TRUE(busy.WaitEntered());
  // The sink now holds message 1 until the test lets it go.
  struct Case {
    const char* what;
    int result;
    int expected;
  };
  HubConnection::SetSendWait(50);  // the sink cannot take a send within any wait before LetGo
  const Case cases[] = {
      {"post to the program", sender->SendToProgram("HubTest.Busy", 2, nullptr, 0), kov::kHubSent},
      {"post to the connection", sender->PostToConnection("HubTest.Busy", 3, nullptr, 0), 1},
      {"send not taken in time", sender->SendToConnection(4, nullptr, 0, "HubTest.Busy"), -1},
      {"broadcast", sender->SendToProgram("*", 5, nullptr, 0), kov::kHubSent},
  };
  HubConnection::SetSendWait(hub_test::kWaitMs);
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.result) << c.what;
  ASSERT_TRUE(other.WaitFor(1)) << "the broadcast reached the bystander while the busy sink still ran";
  EXPECT_EQ(5u, other.Messages()[0].message);
  EXPECT_EQ(1u, busy.Messages().size()) << "nothing else reached the sink while it was busy";

  busy.LetGo();
  EXPECT_EQ(46, sender->SendToConnection(6, nullptr, 0, "HubTest.Busy")) << "a send after the busy spell";
  const std::vector<unsigned> expected = {1, 2, 3, 5, 6};
  EXPECT_EQ(expected, busy.Messages()) << "the refused send 4 never arrived; the rest in order";
}

TEST(HubDelivery, TableFullOfDeadEntriesStillTakesANewClient) {
  hub_test::ChildProcess finished;
  ASSERT_TRUE(finished.Start("HubSend.exe", "--list"));
  ASSERT_NE(static_cast<DWORD>(STILL_ACTIVE), finished.Wait());
  const DWORD dead = finished.Id();  // our handle keeps the id from being reused
  ASSERT_NE(0u, dead);

  kov::hub::ClientTable table;
  ASSERT_TRUE(table.Attach());
  int filled = 0;
  for (unsigned i = 0; i < kov::hub::kMaxClients; ++i) {
    // Each entry looks like a client of the finished process that never left.
    uint32_t id = table.Add(
        "HubTest.Dead", [](uint32_t, void*) { return true; }, nullptr);
    if (id == 0) break;
    ++filled;
  }
  ASSERT_GT(filled, 0);
  // Move the new entries to the finished process, as a crash would leave them.
  kov::ScopedHandle mapping;
  for (const char* name : {"Global\\KovCommHub.Clients.v1", "KovCommHub.Clients.v1"}) {
    mapping.Reset(OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name));
    if (mapping) break;
  }
  ASSERT_TRUE(mapping);
  auto* layout = static_cast<kov::hub::ClientTableLayout*>(
      MapViewOfFile(mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(nullptr, layout);
  for (kov::hub::ClientSlot& slot : layout->slots) {
    if (std::strcmp(slot.name, "HubTest.Dead") == 0) slot.process_id = dead;
  }
  UnmapViewOfFile(layout);

  hub_test::RecordingSink sink;
  Object late(HubConnection::Join(&sink, "HubTest.AfterTheDead"));
  ASSERT_TRUE(late) << "a join finds room once the dead entries are pruned";
  int dead_left = 0;
  for (const kov::hub::ClientEntry& entry : table.Snapshot()) dead_left += entry.name == "HubTest.Dead";
  EXPECT_EQ(0, dead_left);
}

// The thread that releases the object runs a window; the sink sends a
// message to that window while the release waits for it.
struct ReleasingThread {
  kov::ScopedHandle joined{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  kov::ScopedHandle sink_running{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HWND window = nullptr;
  int window_messages = 0;
  bool released = false;
};

class WindowSink : public kov::IHubSink {
 public:
  explicit WindowSink(ReleasingThread* owner) : owner_(owner) {}
  int __stdcall OnHubMessage(unsigned, const void*, int) override {
    SetEvent(owner_->sink_running.Get());
    SendMessageA(owner_->window, WM_USER, 0, 0);  // returns once the releasing thread handles it
    return 0;
  }

 private:
  ReleasingThread* owner_;
};

LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_USER) {
    ++reinterpret_cast<ReleasingThread*>(GetWindowLongPtrA(window, GWLP_USERDATA))->window_messages;
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

DWORD WINAPI RunReleasingThread(void* context) {
  auto* state = static_cast<ReleasingThread*>(context);
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = CountingWindow;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "HubTest.ReleasingWindow";
  RegisterClassA(&window_class);
  state->window = CreateWindowA("HubTest.ReleasingWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!state->window) return 1;
  SetWindowLongPtrA(state->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  WindowSink sink(state);
  kov::ICommObject* object = HubConnection::Join(&sink, "HubTest.Releasing");
  if (!object) return 1;
  SetEvent(state->joined.Get());
  // Wait (without handling messages) until the sink runs, then release.
  if (WaitForSingleObject(state->sink_running.Get(), hub_test::kWaitMs) != WAIT_OBJECT_0) return 1;
  object->Release();
  state->released = true;
  DestroyWindow(state->window);
  return 0;
}

TEST(HubDelivery, ReleaseWhileTheSinkSendsAWindowMessageToTheReleasingThread) {
  ReleasingThread state;
  Object sender(HubConnection::Join(nullptr, "HubTest.ReleaseSender"));
  ASSERT_TRUE(sender);
  kov::ScopedHandle thread(CreateThread(nullptr, 0, RunReleasingThread, &state, 0, nullptr));
  ASSERT_TRUE(thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(state.joined.Get(), hub_test::kWaitMs));
  ASSERT_EQ(kov::kHubSent, sender->SendToProgram("HubTest.Releasing", 1, nullptr, 0));
  // A deadlock would keep the thread in Release for good.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Get(), hub_test::kWaitMs)) << "Release returned";
  DWORD code = 99;
  GetExitCodeThread(thread.Get(), &code);
  EXPECT_EQ(0u, code);
  EXPECT_TRUE(state.released);
  EXPECT_EQ(1, state.window_messages) << "the sink's window message was handled during the release";
}

}  // namespace
