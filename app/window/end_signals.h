// The signals that end a program from outside: SIGINT (Ctrl+C in the
// terminal it was started from), SIGTERM (kill, a shutdown) and SIGHUP (the
// terminal or the session closing). The window ends on them as on its own
// close, without the question: a cut in progress stops and removes what it
// wrote first. A second signal ends the program at once.
#ifndef TILVEX_APP_WINDOW_END_SIGNALS_H_
#define TILVEX_APP_WINDOW_END_SIGNALS_H_

#include <QObject>

class QSocketNotifier;

namespace tilvex {

class EndSignals final : public QObject {
  Q_OBJECT

 public:
  // Catches the three signals for as long as it lives; one at a time.
  explicit EndSignals(QObject* parent = nullptr);
  ~EndSignals() override;

  // The signal that came, or 0.
  int received() const { return received_; }

 signals:
  // On the thread of the event loop, once per signal.
  void ending(int signal_number);

 private:
  void readSignal();

  QSocketNotifier* notifier_ = nullptr;
  int received_ = 0;
};

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_END_SIGNALS_H_
