// One cut job on a thread of its own. The window stays responsive while the
// job writes tiles; its progress reaches the window as queued signals on
// the window's thread, and the window may ask it to stop.
#ifndef TILVEX_APP_WINDOW_CUT_THREAD_H_
#define TILVEX_APP_WINDOW_CUT_THREAD_H_

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

#include "tiling/cut_job.h"

namespace tilvex {

class Picture;

class CutThread final : public QObject {
  Q_OBJECT

 public:
  // What the thread runs; the job's own Run unless a test puts another in
  // its place.
  using Cutter = std::function<CutSummary(CutJob& job, Picture& picture, CutObserver* observer)>;
  static CutSummary RunJob(CutJob& job, Picture& picture, CutObserver* observer);

  // The thread keeps `picture` alive for the length of the job; nothing
  // else may touch it meanwhile.
  CutThread(std::shared_ptr<Picture> picture, CutSettings settings, Cutter cutter,
            QObject* parent = nullptr);
  // Waits for a job that is still going.
  ~CutThread() override;

  void Start();
  // Asks the job to stop; Ended follows once it has removed what it wrote.
  void Stop() { job_.RequestStop(); }
  const CutSettings& Settings() const { return job_.Settings(); }
  // What the job wrote; valid once Ended has come with `ok`.
  const CutSummary& Summary() const { return summary_; }

 signals:
  void Started(int tile_count);
  void TileDone(int tiles_done);
  void SavingPages();
  // The files are being moved into place: the job no longer stops.
  void Committing();
  // After the job's thread has ended: `ok` when the job finished (or was
  // stopped, as the summary says), else `error` holds the message of the
  // failure that ended it.
  void Ended(bool ok, const QString& error);

 private:
  class Observer;
  void Run();

  std::shared_ptr<Picture> picture_;
  CutJob job_;
  Cutter cutter_;
  CutSummary summary_;
  std::jthread thread_;
};

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_CUT_THREAD_H_
