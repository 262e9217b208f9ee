// One cutting run on a thread of its own. The window stays responsive while
// the run writes tiles; the run's progress reaches the window as queued
// signals on the window's thread.
#ifndef TILVEX_APP_CUT_JOB_H_
#define TILVEX_APP_CUT_JOB_H_

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

#include "tiling/cutting_run.h"

namespace tilvex {

class Picture;

class CutJob final : public QObject {
  Q_OBJECT

 public:
  // The run itself; RunCut unless a test puts another in its place.
  using Cutter = std::function<void(Picture&, const CutSettings&, CutObserver*)>;

  // The job keeps `picture` alive for the length of the run; nothing else
  // may touch it meanwhile.
  CutJob(std::shared_ptr<Picture> picture, CutSettings settings, Cutter cutter,
         QObject* parent = nullptr);
  // Waits for a run that is still going.
  ~CutJob() override;

  void Start();

 signals:
  void Started(int tile_count);
  void TileDone(int tiles_done);
  void SavingPages();
  // After the run's thread has ended: `ok` when the run finished, else
  // `error` holds the message of the failure that ended it.
  void Ended(bool ok, const QString& error);

 private:
  class Observer;
  void Run();

  std::shared_ptr<Picture> picture_;
  CutSettings settings_;
  Cutter cutter_;
  std::jthread thread_;
};

}  // namespace tilvex

#endif  // TILVEX_APP_CUT_JOB_H_
