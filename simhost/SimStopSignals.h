// Ctrl-C and SIGTERM end a run between two frames, as its last frame would: the plugin is disabled and
// stopped and the files an --edit replaced are given back, instead of the process dying with the author's
// file still swapped out. A second signal while the run winds down acts as if none were caught.
#pragma once

class SimStopSignals {
  public:
    SimStopSignals();  // catches SIGINT and SIGTERM until destroyed
    ~SimStopSignals();
    SimStopSignals(const SimStopSignals&) = delete;
    SimStopSignals& operator=(const SimStopSignals&) = delete;

    // The signal that asked the run to stop; 0 while none has.
    static int Received();

  private:
    using Handler = void (*)(int);
    Handler previousInt = nullptr;
    Handler previousTerm = nullptr;
};
