/*
 * Joins the processes of an MPI job through process 0, the hub, which hands out items, completes
 * exchanges and gathers, adds up counters and settles one exit status for all. In each process the
 * work runs on the main thread and every MPI call on a second one; they meet in the queue
 * m_Requests, the single slot m_Reply and a few fields under m_Mutex. A call of the work queues a
 * message, loop() brings it to process 0, and handle() answers it there or stores it until
 * settle() can. The first process that ends with a status other than 0 stops the job. The hub's
 * loop ends once each process is done or given up, the others' loops when the hub's FINISH
 * arrives.
 */
#include "cli/MpiHub.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cli/CommandLine.h"
#include "cli/ProgressBar.h"

namespace Pramo::Cli {

namespace {

// Sends and probes share this one tag; what a message means is told by its first byte alone.
constexpr int TAG = 7201;

// Message kinds, the first byte of every message. To the hub:
constexpr uint8_t ITEMREQUEST = 1;  // first, last
constexpr uint8_t EXCHANGE = 2;     // bytes
// Answered to process 0 only, and without a message of its own: settle() delivers the parts
// directly.
constexpr uint8_t GATHER = 3;       // bytes
constexpr uint8_t NOTE = 4;         // text
constexpr uint8_t COUNT = 5;        // counter, count
constexpr uint8_t DONE = 6;         // status, text
// Has no branch in handle(); its arrival alone counts, because receive() renews the time of the
// last message for any kind.
constexpr uint8_t ALIVE = 7;        // nothing: a sign of life, both ways
constexpr uint8_t FINISHING = 8;    // item
// From the hub:
constexpr uint8_t STOP = 10;
// handle() tells the two directions apart by comparing with STOP, so a new kind from the hub needs
// a number above it and a new kind to the hub one below it.
constexpr uint8_t ITEM = 11;       // present, item
constexpr uint8_t EXCHANGED = 12;  // ok, parts
constexpr uint8_t FINISH = 13;     // status
constexpr uint8_t MAYFINISH = 14;  // yes

using Bytes = Distribution::Bytes;

// Builds a message as the kind byte followed by its fields. The fields carry no type, so a Reader
// must ask for them in the order in which they were written.
class Writer {
 public:
  explicit Writer(uint8_t n_Kind) { m_Bytes.push_back(n_Kind); }
  // Writes eight bytes, the lowest first, whatever the machine's byte order: 300 becomes 44, 1 and
  // six zeros. The shift works on the unsigned value, so negative numbers keep their bit pattern.
  Writer& number(int64_t n_Value) {
    for (int b = 0; b < 8; ++b)
      m_Bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(n_Value) >> (8 * b)));
    return *this;
  }
  // The length goes first so that further fields can follow; an empty block is just eight zero
  // bytes.
  Writer& bytes(const uint8_t* n_Data, size_t n_Size) {
    number(static_cast<int64_t>(n_Size));
    m_Bytes.insert(m_Bytes.end(), n_Data, n_Data + n_Size);
    return *this;
  }
  Writer& bytes(const Bytes& n_Bytes) { return bytes(n_Bytes.data(), n_Bytes.size()); }
  Writer& text(const std::string& n_Text) {
    return bytes(reinterpret_cast<const uint8_t*>(n_Text.data()), n_Text.size());
  }
  // Moves the bytes out, so it has to be the last call on a Writer.
  Bytes take() { return std::move(m_Bytes); }

 private:
  Bytes m_Bytes;
};

// Reads the fields of a message in turn, from position 1 behind the kind. It refers to the message
// without copying it, so the message must outlive the Reader.
class Reader {
 public:
  explicit Reader(const Bytes& n_Bytes) : m_Bytes(n_Bytes), m_Position(1) {}
  // An empty message gives 0, which is no kind and is therefore ignored.
  uint8_t kind() const { return m_Bytes.empty() ? 0 : m_Bytes[0]; }
  // Bytes missing at the end of the message count as zeros, so a number asked for beyond the end
  // is 0.
  int64_t number() {
    uint64_t value = 0;
    for (int b = 0; b < 8 && m_Position < m_Bytes.size(); ++b)
      value |= uint64_t{m_Bytes[m_Position++]} << (8 * b);
    return static_cast<int64_t>(value);
  }
  Bytes bytes() {
    const auto size = static_cast<size_t>(number());
    const size_t end = std::min(m_Bytes.size(), m_Position + size);
    Bytes out(m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Position),
              m_Bytes.begin() + static_cast<std::ptrdiff_t>(end));
    // Moving behind the block lets repeated calls return the successive parts of an EXCHANGED
    // message.
    m_Position = end;
    return out;
  }
  std::string text() {
    const Bytes b = bytes();
    return std::string(b.begin(), b.end());
  }

 private:
  const Bytes& m_Bytes;
  size_t m_Position;
};

/// "pramo-cli render: message" of process n_Rank: "pramo-cli render: process 2: message".
std::string ofProcess(const std::string& n_Text, int n_Rank) {
  const size_t colon = n_Text.find(": ");
  // A text without the program's prefix or without a colon gets the process in front: "disk full"
  // of process 2 becomes "process 2: disk full".
  if (n_Text.rfind("pramo-cli", 0) != 0 || colon == std::string::npos)
    return "process " + std::to_string(n_Rank) + ": " + n_Text;
  return n_Text.substr(0, colon + 2) + "process " + std::to_string(n_Rank) + ": " + n_Text.substr(colon + 2);
}

}  // namespace

// A send under way. MPI reads from the buffer until the request completes, so the bytes must stay
// alive and unchanged until then.
struct MpiHub::Outgoing {
  Bytes data;
  MPI_Request request = MPI_REQUEST_NULL;
};

// What process 0 knows of one process, itself included. Only the messages' thread uses it, so it
// needs no lock.
struct MpiHub::Rank {
  // Ended or given up: nothing more is awaited from it, and the hub's loop ends once this holds
  // for every process.
  bool done = false;
  bool lost = false;  // silent for too long: given up
  std::chrono::steady_clock::time_point heard = std::chrono::steady_clock::now();
  // Keeps the warning to one per silence; receive() clears it with the next message.
  bool warned = false;
  int status = 0;
  std::string text;
  /// The bytes of its exchanges and gathers, in order (those completed already left empty).
  std::vector<Bytes> exchanges;
  std::vector<Bytes> gathers;
};

MpiHub::MpiHub(double n_TimeoutSeconds) : m_Timeout(n_TimeoutSeconds) {
  for (auto& count : m_Counts) count.store(0);
  // m_Flushed is the part of each counter already reported to the hub, m_Unsunk what the hub
  // received while it had no sink.
  m_Flushed.fill(0);
  m_Unsunk.fill(0);
}

MpiHub::~MpiHub() = default;

// ---- the work's side ----------------------------------------------------------------------------

void MpiHub::add(int n_Counter, int64_t n_Count) {
  if (n_Counter >= 0 && n_Counter < COUNTERS) m_Counts[static_cast<size_t>(n_Counter)].fetch_add(n_Count);
}

// The sink runs on the messages' thread with m_Mutex held. It must not wait for an answer of the
// hub, since that same thread would have to deliver it.
void MpiHub::setCounterSink(std::function<void(int, int64_t)> n_Sink) {
  std::lock_guard lock(m_Mutex);
  m_Sink = std::move(n_Sink);
}

// Queues a message and, if asked to, blocks until deliver() fills m_Reply. There is one slot for
// the answer, so only one thread at a time may wait here.
MpiHub::Reply MpiHub::request(Bytes n_Message, bool n_Wait) {
  std::unique_lock lock(m_Mutex);
  // Cleared before the message is queued and under the same lock, so the answer to this message
  // cannot be thrown away.
  m_Reply.reset();
  m_Requests.push_back(std::move(n_Message));
  if (!n_Wait) return {};
  // The condition is needed because m_Changed also signals the start of MPI and may wake without
  // cause.
  m_Changed.wait(lock, [this] { return m_Reply.has_value(); });
  Reply reply = std::move(*m_Reply);
  m_Reply.reset();
  return reply;
}

// Gives each item of n_First to n_Last, both included, to one process of the job; empty when none
// is left or the job stops.
std::optional<int64_t> MpiHub::nextItem(int64_t n_First, int64_t n_Last) {
  const Reply reply = request(Writer(ITEMREQUEST).number(n_First).number(n_Last).take(), true);
  return reply.item;
}

// Returns one part per process in the order of their ranks. Calls are matched by their count, so
// each process has to make the same exchanges in the same order.
std::vector<Distribution::Bytes> MpiHub::exchange(Bytes n_Mine) {
  Reply reply = request(Writer(EXCHANGE).bytes(n_Mine).take(), true);
  if (reply.failed) throw JobStopped();
  return std::move(reply.parts);
}

std::vector<Distribution::Bytes> MpiHub::gather(Bytes n_Mine) {
  // Only process 0 waits for the parts; the others go on at once with an empty result.
  Reply reply = request(Writer(GATHER).bytes(n_Mine).take(), m_Rank == 0);
  if (reply.failed) throw JobStopped();
  return std::move(reply.parts);
}

void MpiHub::note(const std::string& n_Line) { request(Writer(NOTE).text(n_Line).take(), false); }

// Asks the hub for leave to finish the item. The answer is no once the job stops; with a yes the
// item already stands in the hub's m_Finished.
bool MpiHub::finishItem(int64_t n_Item) {
  return request(Writer(FINISHING).number(n_Item).take(), true).item.has_value();
}

// Filled in process 0 only; in any other process the result is empty.
std::vector<int64_t> MpiHub::finishedItems() {
  std::lock_guard lock(m_Mutex);
  return {m_Finished.begin(), m_Finished.end()};
}

// ---- the messages' thread -----------------------------------------------------------------------

int MpiHub::run(int& n_Argc, char**& n_Argv, const std::function<void()>& n_Prepare,
                const std::function<int(std::string&)>& n_Work) {
  // The messages' thread is MPI's only thread (it initialises MPI); the work keeps the process's
  // main thread, which the libraries it uses may assume (Qt's image plugins do).
  bool started = false, threads = false;
  std::thread messages([&] {
    int provided = 0;
    // FUNNELED promises MPI that only the thread that initialises it makes MPI calls, so none may
    // move to the work's side.
    MPI_Init_thread(&n_Argc, &n_Argv, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &m_Rank);
    MPI_Comm_size(MPI_COMM_WORLD, &m_Size);
    if (m_Rank == 0) m_Ranks.resize(static_cast<size_t>(m_Size));
    // The clocks start after the initialisation, so the time it takes does not count as silence.
    m_LastSent.assign(static_cast<size_t>(m_Size), Clock::now());
    m_HubHeard = m_LastWatch = Clock::now();
    {
      // Rank and size are set before this lock, so the main thread can read them once it has seen
      // started.
      std::lock_guard lock(m_Mutex);
      started = true;
      threads = provided >= MPI_THREAD_FUNNELED;
    }
    m_Changed.notify_all();
    if (threads) {
      loop();
      if (m_Rank == 0) {
        m_Status = decide();
        // MPI_Finalize would wait for a process that was given up.
        if (m_Lost) abortJob(m_Status);
        // At this point every process has reported its end, so FINISH is the last message each one
        // gets, and all return the same status.
        for (int r = 1; r < m_Size; ++r) sendTo(r, Writer(FINISH).number(m_Status).take());
      } else {
        m_Status = m_Finish.value_or(EXIT_REFUSED);
      }
      // The FINISH messages may still be on their way; their buffers must live until the sends
      // complete, and MPI_Finalize needs them completed.
      for (auto& out : m_Outgoing) MPI_Wait(&out->request, MPI_STATUS_IGNORE);
      m_Outgoing.clear();
    }
    MPI_Finalize();
  });
  {
    std::unique_lock lock(m_Mutex);
    m_Changed.wait(lock, [&] { return started; });
  }
  std::string text;
  int status = EXIT_REFUSED;
  if (!threads) {
    // Every process comes to this point, but one line is enough for the job.
    if (m_Rank == 0) std::fputs("pramo-cli-mpi: the MPI library offers no thread of its own.\n", stderr);
  } else {
    try {
      n_Prepare();
      status = n_Work(text);
    } catch (...) {
      // Whatever is thrown becomes a status and a text, so the hub always learns of the end and
      // the other processes do not wait for this one.
      const Failure failure = describeFailure(std::current_exception());
      status = failure.status;
      text = failureText("", failure);
    }
  }
  {
    // End, status and text are published together, since loop() reads all three under one lock.
    std::lock_guard lock(m_Mutex);
    m_WorkDone = true;
    m_WorkStatus = status;
    m_WorkText = text;
  }
  messages.join();
  return threads ? m_Status : EXIT_REFUSED;
}

// One pass takes over the work's requests, receives what has arrived, checks for silence and lets
// the hub answer what has become complete. It polls because MPI messages and the work's requests
// cannot be waited for together.
void MpiHub::loop() {
  auto lastFlush = Clock::now();
  while (true) {
    bool busy = false;
    // Counts first, so that the hub has them before anything the work asked for after them.
    const bool due = Clock::now() - lastFlush >= std::chrono::milliseconds(10);
    // What the work asked for and whether it has ended, taken together: a work that ended asks
    // for nothing more.
    std::deque<Bytes> requests;
    bool workDone = false;
    int workStatus = 0;
    std::string workText;
    {
      std::lock_guard lock(m_Mutex);
      requests.swap(m_Requests);
      workDone = m_WorkDone;
      workStatus = m_WorkStatus;
      workText = m_WorkText;
    }
    if (due || !requests.empty() || workDone) {
      flushCounters();
      lastFlush = Clock::now();
    }
    for (Bytes& message : requests) {
      busy = true;
      // Process 0 treats its own requests like those that arrive, only without MPI between.
      if (m_Rank == 0)
        handle(0, message);
      else
        sendTo(0, std::move(message));
    }
    // Comes after the requests on purpose: MPI keeps the order of messages between two processes,
    // so DONE reaches the hub behind everything the work asked for.
    if (m_Rank != 0 && workDone && !m_DoneSent) {
      sendTo(0, Writer(DONE).number(workStatus).text(workText).take());
      m_DoneSent = true;
    }
    while (receive()) busy = true;
    const auto now = Clock::now();
    keepAlive(now);
    watch(now);

    if (m_Rank == 0) {
      // A Ctrl-C noticed by process 0 goes to the other processes as STOP; the loop still runs on
      // until each has ended.
      if (ProgressBar::interrupted()) stopAll();
      Rank& self = m_Ranks[0];
      if (workDone && !self.done) {
        self.done = true;
        self.status = workStatus;
        self.text = workText;
        ended(0);
      }
      // Runs in every pass, because an end or a loss can decide a pending exchange just as
      // arriving bytes can.
      settle();
      bool allDone = true;
      for (const Rank& r : m_Ranks) allDone = allDone && r.done;
      if (allDone) break;
    } else if (m_Finish) {
      break;
    }

    // Let finished sends go.
    for (size_t i = 0; i < m_Outgoing.size();) {
      int complete = 0;
      MPI_Test(&m_Outgoing[i]->request, &complete, MPI_STATUS_IGNORE);
      if (complete) {
        // The last entry takes the place of the completed one and i stays, so that this entry is
        // tested next. The order of the list has no meaning.
        m_Outgoing[i] = std::move(m_Outgoing.back());
        m_Outgoing.pop_back();
      } else {
        ++i;
      }
    }
    // Sleeps only after a pass without work, so a burst of messages is handled without delay and
    // an idle process hardly uses the processor.
    if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Sends ALIVE only where nothing else was sent during the interval, since sendTo() notes the time
// of every message.
void MpiHub::keepAlive(Clock::time_point n_Now) {
  const auto interval = std::chrono::milliseconds(HEARTBEATMILLISECONDS);
  for (int rank = 0; rank < m_Size; ++rank) {
    // The hub to every other process, the others to the hub.
    if (rank == m_Rank || (m_Rank != 0 && rank != 0)) continue;
    if (m_Rank == 0 && m_Ranks[static_cast<size_t>(rank)].lost) continue;
    if (n_Now - m_LastSent[static_cast<size_t>(rank)] >= interval) sendTo(rank, Writer(ALIVE).take());
  }
}

void MpiHub::watch(Clock::time_point n_Now) {
  const auto seconds = [&](Clock::time_point n_Since) {
    return std::chrono::duration<double>(n_Now - n_Since).count();
  };
  // A process that was stopped itself heard nothing meanwhile: the others get a fresh chance.
  const bool resumed = seconds(m_LastWatch) > std::min(m_Timeout, STOPPINGSECONDS);
  m_LastWatch = n_Now;
  // A long gap between two passes means that this thread did not run. The silence measured over it
  // says nothing about the others, so all clocks start anew.
  if (resumed) {
    m_HubHeard = n_Now;
    for (Rank& r : m_Ranks) r.heard = n_Now;
    return;
  }
  if (m_Rank != 0) {
    const double silence = seconds(m_HubHeard);
    if (silence <= m_Timeout) return;
    // Process 0 cannot speak for the job: this one does, once.
    std::fprintf(
        stderr,
        "pramo-cli-mpi: process %d: no message from process 0 for %.1f s (is it stopped?); the job ends.\n",
        m_Rank, silence);
    // Does not return, so what follows is for process 0 only.
    abortJob(EXIT_REFUSED);
  }
  for (int rank = 1; rank < m_Size; ++rank) {
    Rank& r = m_Ranks[static_cast<size_t>(rank)];
    if (r.done) continue;
    const double silence = seconds(r.heard);
    // Once the job stops, a process that is alive answers at once.
    const double limit = m_StopSent ? std::min(m_Timeout, STOPPINGSECONDS) : m_Timeout;
    if (silence > limit) {
      lose(rank, silence);
    } else if (!m_StopSent && !r.warned && silence > m_Timeout / 2 && m_Timeout >= 2) {
      // With a limit of 60 s the warning comes after 30 s: a silence of 31.4 s is reported as 31 s
      // with 29 s left. Limits below 2 s give no warning.
      r.warned = true;
      std::fprintf(
          stderr,
          "pramo-cli-mpi: no message from process %d for %g s; the job ends if none comes within %g s.\n",
          rank, std::floor(silence), m_Timeout - std::floor(silence));
      std::fflush(stderr);
    }
  }
}

// Gives a process up. It counts as done so that neither loop() nor settle() waits for it, and
// m_Lost makes run() end the job with MPI_Abort.
void MpiHub::lose(int n_Rank, double n_Seconds) {
  Rank& r = m_Ranks[static_cast<size_t>(n_Rank)];
  r.done = true;
  r.lost = true;
  m_Lost = true;
  char text[200];
  // The status stays 0 and ended() is not called, so the cause found earlier keeps deciding the
  // job's status and text.
  if (m_StopSent) {
    // The job stops for another cause already; this one only adds that the process did not answer.
    std::snprintf(
        text, sizeof text,
        "pramo-cli-mpi: process %d did not answer the stop for %.1f s (is it stopped?); the job ends "
        "without it.\n",
        n_Rank, n_Seconds);
    std::fputs(text, stderr);
    std::fflush(stderr);
    return;
  }
  std::snprintf(text, sizeof text,
                "pramo-cli-mpi: process %d sent no message for %.1f s (is it stopped?); the job ends.\n",
                n_Rank, n_Seconds);
  // Status and text must be set before ended(), which judges the process by its status.
  r.status = EXIT_REFUSED;
  r.text = text;
  ended(n_Rank);
}

void MpiHub::abortJob(int n_Status) {
  std::fflush(stderr);
  std::fflush(stdout);
  MPI_Abort(MPI_COMM_WORLD, n_Status);
  // The work may still be running on the main thread, so the process ends without destructors or
  // exit handlers; that is why the streams are flushed above.
  std::_Exit(n_Status);
}

// Sends only what was added since the last call: with 120 counted and 100 reported, 20 go out.
// However often add() is called, there is at most one message per counter and call.
void MpiHub::flushCounters() {
  for (int c = 0; c < COUNTERS; ++c) {
    const int64_t now = m_Counts[static_cast<size_t>(c)].load();
    const int64_t delta = now - m_Flushed[static_cast<size_t>(c)];
    if (delta == 0) continue;
    m_Flushed[static_cast<size_t>(c)] = now;
    // handle() takes m_Mutex for a COUNT, so the lock below may only follow after this loop.
    if (m_Rank == 0)
      handle(0, Writer(COUNT).number(c).number(delta).take());
    else
      sendTo(0, Writer(COUNT).number(c).number(delta).take());
  }
  if (m_Rank != 0) return;
  // Counts that came before the sink was set.
  std::lock_guard lock(m_Mutex);
  if (!m_Sink) return;
  for (int c = 0; c < COUNTERS; ++c) {
    if (m_Unsunk[static_cast<size_t>(c)] == 0) continue;
    m_Sink(c, m_Unsunk[static_cast<size_t>(c)]);
    m_Unsunk[static_cast<size_t>(c)] = 0;
  }
}

// A message to the own process goes straight to handle(). That is how the hub's answers reach the
// work of process 0.
void MpiHub::sendTo(int n_Rank, Bytes n_Message) {
  if (n_Rank == m_Rank) {
    handle(m_Rank, n_Message);
    return;
  }
  m_LastSent[static_cast<size_t>(n_Rank)] = Clock::now();
  auto out = std::make_unique<Outgoing>();
  out->data = std::move(n_Message);
  // Returns without waiting for the receiver, so two processes that send to each other cannot
  // block one another.
  MPI_Isend(out->data.data(), static_cast<int>(out->data.size()), MPI_BYTE, n_Rank, TAG, MPI_COMM_WORLD,
            &out->request);
  m_Outgoing.push_back(std::move(out));
}

// Takes at most one message and returns false when none has arrived; it does not wait for one.
bool MpiHub::receive() {
  int flag = 0;
  MPI_Status status;
  // The probe gives sender and size before the message is received, so the buffer can be made to
  // fit. Other processes listen to process 0 only.
  MPI_Iprobe(m_Rank == 0 ? MPI_ANY_SOURCE : 0, TAG, MPI_COMM_WORLD, &flag, &status);
  if (!flag) return false;
  int count = 0;
  MPI_Get_count(&status, MPI_BYTE, &count);
  Bytes message(static_cast<size_t>(count));
  MPI_Recv(message.data(), count, MPI_BYTE, status.MPI_SOURCE, TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  if (m_Rank == 0) {
    Rank& from = m_Ranks[static_cast<size_t>(status.MPI_SOURCE)];
    // A process given up stays so.
    if (from.lost) return true;
    from.heard = Clock::now();
    from.warned = false;
  } else {
    m_HubHeard = Clock::now();
  }
  handle(status.MPI_SOURCE, message);
  return true;
}

// Hands an answer to the work that waits in request(); m_Reply holds one answer, which the waiting
// thread takes out.
void MpiHub::deliver(Reply n_Reply) {
  std::lock_guard lock(m_Mutex);
  n_Reply.ready = true;
  m_Reply = std::move(n_Reply);
  m_Changed.notify_all();
}

void MpiHub::handle(int n_From, const Bytes& n_Message) {
  Reader in(n_Message);
  const uint8_t kind = in.kind();
  // In process 0 the kinds from STOP on are its own answers, which come here through sendTo().
  if (m_Rank != 0 || kind >= STOP) {
    // A message of the hub to this process.
    if (kind == STOP) {
      // Only sets the flag; a request that is already waiting gets its answer separately.
      m_Stopped.store(true);
    } else if (kind == ITEM) {
      Reply reply;
      // The first number says whether there is an item, because 0 may be a valid item itself.
      if (in.number() != 0) reply.item = in.number();
      deliver(std::move(reply));
    } else if (kind == MAYFINISH) {
      Reply reply;
      // The 1 only stands for yes; finishItem() looks at whether there is a value, not at which.
      if (in.number() != 0) reply.item = 1;
      deliver(std::move(reply));
    } else if (kind == EXCHANGED) {
      Reply reply;
      reply.failed = in.number() == 0;
      const int64_t parts = reply.failed ? 0 : in.number();
      for (int64_t p = 0; p < parts; ++p) reply.parts.push_back(in.bytes());
      deliver(std::move(reply));
    } else if (kind == FINISH) {
      m_Finish = static_cast<int>(in.number());
    }
    return;
  }
  // The hub: a message of process n_From (0 included).
  Rank& from = m_Ranks[static_cast<size_t>(n_From)];
  switch (kind) {
    case COUNT: {
      const int counter = static_cast<int>(in.number());
      const int64_t count = in.number();
      if (counter < 0 || counter >= COUNTERS) break;
      std::lock_guard lock(m_Mutex);
      if (m_Sink)
        m_Sink(counter, count);
      else
        m_Unsunk[static_cast<size_t>(counter)] += count;
      break;
    }
    case ITEMREQUEST: {
      const int64_t first = in.number(), last = in.number();
      // The first request fixes the range for the whole job: with 0 and 9 it gets 0, the next
      // request from any process 1, and after 9 the answer is none. Ranges in later requests are
      // ignored.
      if (!m_ItemsSet) {
        m_NextItem = first;
        m_LastItem = last;
        m_ItemsSet = true;
      }
      const bool present = !m_StopSent && m_NextItem <= m_LastItem;
      sendTo(n_From, Writer(ITEM).number(present ? 1 : 0).number(present ? m_NextItem++ : 0).take());
      break;
    }
    case EXCHANGE:
      // Only stored; settle() answers once the same exchange has come from every process.
      from.exchanges.push_back(in.bytes());
      break;
    case GATHER:
      from.gathers.push_back(in.bytes());
      break;
    case FINISHING: {
      // Once the job stops, nothing more is finished: what a process given up might still write
      // comes after the stop's report.
      const int64_t item = in.number();
      const bool yes = !m_StopSent;
      if (yes) {
        std::lock_guard lock(m_Mutex);
        // Entered before the yes goes out, so the list holds the item before its process acts on
        // the answer. The lock is for finishedItems() on the main thread.
        m_Finished.insert(item);
      }
      sendTo(n_From, Writer(MAYFINISH).number(yes ? 1 : 0).take());
      break;
    }
    case NOTE: {
      const std::string line = in.text();
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
      break;
    }
    case DONE:
      from.done = true;
      from.status = static_cast<int>(in.number());
      from.text = in.text();
      ended(n_From);
      break;
    default:
      break;
  }
}

// Judges the end of a process: status 0 leaves the others running, anything else stops the job.
void MpiHub::ended(int n_Rank) {
  const int status = m_Ranks[static_cast<size_t>(n_Rank)].status;
  if (status == 0) return;
  // The first failure is the cause; what the others report after the stop follows from it.
  if (status != EXIT_CANCELLED && m_FirstFailure < 0) m_FirstFailure = n_Rank;
  // A failure sets this too, without effect: decide() uses it only when there was no failure, and
  // then it names the first cancelled process.
  if (m_FirstCancel < 0) m_FirstCancel = n_Rank;
  stopAll();
}

// May be called again and again; STOP goes out once. Process 0 sends itself none, as its flag is
// set directly.
void MpiHub::stopAll() {
  m_Stopped.store(true);
  if (m_StopSent) return;
  m_StopSent = true;
  for (int r = 1; r < m_Size; ++r)
    if (!m_Ranks[static_cast<size_t>(r)].done) sendTo(r, Writer(STOP).take());
}

void MpiHub::settle() {
  // Every process asks for its exchanges in the same order: exchange k completes once each gave
  // its k-th bytes. Once a process ended without giving the bytes another waits for, that
  // exchange and every later one fail.
  if (!m_ExchangeFailed) {
    // Exchanges up to the shortest list are complete: with 3, 2 and 3 given and 1 answered, the
    // second is answered now and the third waits.
    size_t least = SIZE_MAX;
    for (const Rank& r : m_Ranks) least = std::min(least, r.exchanges.size());
    for (; m_ExchangesAnswered < least; ++m_ExchangesAnswered) {
      Writer parts(EXCHANGED);
      parts.number(1).number(m_Size);
      for (const Rank& r : m_Ranks) parts.bytes(r.exchanges[m_ExchangesAnswered]);
      const Bytes message = parts.take();
      for (int rank = 0; rank < m_Size; ++rank) sendTo(rank, message);
      // Swapping with an empty block frees the memory, while the slot stays so that k remains the
      // index of exchange k.
      for (Rank& r : m_Ranks) Bytes().swap(r.exchanges[m_ExchangesAnswered]);
    }
    bool waiting = false, missing = false;
    for (const Rank& r : m_Ranks) {
      waiting = waiting || r.exchanges.size() > m_ExchangesAnswered;
      missing = missing || (r.done && r.exchanges.size() <= m_ExchangesAnswered);
    }
    // Fails only when both hold: an ended process is no obstacle as long as nobody waits for its
    // bytes.
    if (waiting && missing) {
      m_ExchangeFailed = true;
      stopAll();
    }
  }
  if (m_ExchangeFailed) {
    for (int rank = 0; rank < m_Size; ++rank) {
      Rank& r = m_Ranks[static_cast<size_t>(rank)];
      if (r.exchanges.size() <= m_ExchangesAnswered) continue;
      if (!r.done) sendTo(rank, Writer(EXCHANGED).number(0).take());
      // Drops the bytes just refused, so each request is refused once. A later exchange makes the
      // list longer again and is refused in the next pass.
      r.exchanges.resize(m_ExchangesAnswered);
    }
  }

  // A gather completes for process 0 once every process gave its bytes, and fails once a process
  // ended without.
  const Rank& self = m_Ranks[0];
  // Nobody but process 0 waits for a gather, so the others' bytes stay stored until it asks for
  // them.
  if (self.gathers.size() <= m_GathersAnswered || self.done) return;
  bool complete = true, missing = false;
  for (const Rank& r : m_Ranks) {
    complete = complete && r.gathers.size() > m_GathersAnswered;
    missing = missing || (r.done && r.gathers.size() <= m_GathersAnswered);
  }
  if (!complete && !missing) return;
  Reply reply;
  if (complete) {
    for (Rank& r : m_Ranks) reply.parts.push_back(std::move(r.gathers[m_GathersAnswered]));
  } else {
    reply.failed = true;
    stopAll();
  }
  // Counts a failed gather as well, so that the next one is matched with the next bytes of each
  // process.
  ++m_GathersAnswered;
  deliver(std::move(reply));
}

// Settles the status for the whole job and prints its one message. The first failure goes before a
// cancellation, even one that came earlier.
int MpiHub::decide() {
  const int chosen = m_FirstFailure >= 0 ? m_FirstFailure : m_FirstCancel;
  if (chosen < 0) return 0;
  const Rank& rank = m_Ranks[static_cast<size_t>(chosen)];
  // The text of a process given up names it already.
  const bool same = chosen == 0 || rank.lost || rank.text == m_Ranks[0].text;
  // When process 0 reports the same text, the trouble is not one process's own, so the message
  // goes out without a process number.
  const std::string text = same ? rank.text : ofProcess(rank.text, chosen);
  if (!text.empty()) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }
  return rank.status;
}

}  // namespace Pramo::Cli
