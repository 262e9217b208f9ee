#include "app/cut_job.h"

#include <QMetaObject>

#include "app/error_box.h"
#include "picture/picture.h"
#include "tiling/worker_thread.h"

namespace tilvex {

// Runs on the job's thread and hands every report to the job's own thread.
class CutJob::Observer final : public CutObserver {
 public:
  explicit Observer(CutJob* job) : job_(job) {}

  void Started(int tile_count) override {
    Post([job = job_, tile_count] { emit job->Started(tile_count); });
  }
  void TileDone(int tiles_done) override {
    Post([job = job_, tiles_done] { emit job->TileDone(tiles_done); });
  }
  void SavingPages() override {
    Post([job = job_] { emit job->SavingPages(); });
  }

 private:
  template <typename F>
  void Post(F&& call) {
    QMetaObject::invokeMethod(job_, std::forward<F>(call), Qt::QueuedConnection);
  }
  CutJob* job_;
};

CutJob::CutJob(std::shared_ptr<Picture> picture, CutSettings settings, Cutter cutter,
               QObject* parent)
    : QObject(parent),
      picture_(std::move(picture)),
      settings_(std::move(settings)),
      cutter_(std::move(cutter)) {}

CutJob::~CutJob() {
  if (thread_.joinable()) thread_.join();
}

void CutJob::Start() {
  try {
    thread_ = StartWorker([this] { Run(); });
  } catch (...) {
    // A thread the system cannot start ends the run as any failure does.
    QMetaObject::invokeMethod(
        this, [this, error = CurrentExceptionMessage()] { emit Ended(false, error); },
        Qt::QueuedConnection);
  }
}

void CutJob::Run() {
  Observer observer(this);
  bool ok = true;
  QString error;
  try {
    cutter_(*picture_, settings_, &observer);
  } catch (...) {
    ok = false;
    error = CurrentExceptionMessage();
  }
  // Queued behind every progress report, so the window sees the end last.
  QMetaObject::invokeMethod(
      this,
      [this, ok, error] {
        if (thread_.joinable()) thread_.join();
        emit Ended(ok, error);
      },
      Qt::QueuedConnection);
}

}  // namespace tilvex
