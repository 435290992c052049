#pragma once

#include <memory>

namespace Pramo::Cli {

/// The hardware renderer of one command line, headless: made when a command first renders with it
/// (an application object on Mesa's surfaceless platform, the renderer installed into the machine
/// factory) and torn down when the command line ends, the renderer before the application object.
class HardwareSession {
 public:
  /// Opened by runCommandLine for its run; nothing is made until require().
  HardwareSession();
  ~HardwareSession();
  HardwareSession(const HardwareSession&) = delete;
  HardwareSession& operator=(const HardwareSession&) = delete;

  /// Makes the hardware renderer ready for the factory's hardware kind; throws Pramo::Error
  /// (exit status 2) naming the reason when it cannot render here. Main thread only.
  static void require();

  /// What require() made (the application object, the renderer).
  struct State;

 private:
  std::unique_ptr<State> m_State;
};

}  // namespace Pramo::Cli
