// Several models of one run (see ensemble.h).
#include "run/ensemble.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/first_failure.h"
#include "base/interrupt.h"
#include "base/number_format.h"
#include "base/printable.h"
#include "lattice/random.h"
#include "refinement/ensemble_table.h"
#include "run/ensemble_paths.h"
#include "run/extra_outputs.h"
#include "run/model_queue.h"

namespace {

// Keeps a model's lines until they can be printed in model order.
class BufferedReporter final : public Reporter {
 public:
  // The line end is stored with the line, so the kept text can later go out whole in one text()
  // call.
  void line(std::string_view text) override {
    text_.append(text);
    text_.push_back('\n');
  }
  void text(std::string_view text) override { text_.append(text); }
  // Nothing to push out yet: run_models flushes the run's own reporter once the model's block is
  // printed.
  void flush() override {}
  // A reference, not a copy, so that run_models can also empty the text once it is printed.
  std::string& kept() { return text_; }

 private:
  std::string text_;
};

// What became of one model.
struct ModelOutcome {
  BufferedReporter reporter;
  Coordinates coordinates;
  std::exception_ptr failure;
  bool done = false;
  bool skipped = false;  // not begun when a stop was requested: nothing of it is written
};


void report_summary(const EnsembleSummary& s, const std::string& path, Reporter& reporter) {
  std::string line = "Ensemble of ";
  append_int(line, s.models);
  line += " models: mean RMSD " + real_text(s.mean) + ", least " + real_text(s.least) + " (models ";
  append_int(line, s.least_a);
  line += " and ";
  append_int(line, s.least_b);
  line += "), largest " + real_text(s.largest) + " (models ";
  append_int(line, s.largest_a);
  line += " and ";
  append_int(line, s.largest_b);
  line += "), medoid model ";
  append_int(line, s.medoid);
  if (s.mirror_allowed) {
    line += "; ";
    append_int(line, s.mirrored_pairs());
    line += " of ";
    append_int(line, static_cast<long long>(s.pair_rmsd.size()));
    line += " pairs superposed as mirror images";
  }
  reporter.line(line + "; summary in " + printable(path));
}

// The cores this process may run on (its affinity mask, which taskset and
// container limits narrow), else those of the machine.
int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails when the mask is too small for the machine's processors; the count then comes
  // from the next line, where a hardware_concurrency() of 0 (unknown) becomes 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

std::string seed_text(std::uint64_t seed, const Settings& settings) {
  // A -seed word is an int: its seeds are written as the word would be.
  std::string out;
  // A negative seed is held sign-extended in 64 bits, so the signed cast brings it back: -5 prints
  // as -5, not as 18446744073709551611.
  if (settings.seed) append_int(out, static_cast<std::int64_t>(seed));
  else out = std::to_string(seed);
  return out;
}

std::uint64_t model_seed(const Settings& settings, std::uint64_t time_seed, int k) {
  if (!settings.seed) return time_seed + static_cast<std::uint64_t>(k - 1);
  // The sum is taken in 64 bits, where it cannot overflow, and only then narrowed: seed 2147483647
  // with k = 2 gives 2147483648, which wraps to -2147483648.
  const int wrapped = static_cast<int>(static_cast<std::int64_t>(*settings.seed) + (k - 1));
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(wrapped));
}

int running_models(const Settings& settings) {
  int threads = settings.threads;
  if (threads == 0) threads = usable_cores();
  // With 8 threads and 3 models this gives 3. The lower bound matters too: with no worker at all,
  // run_models would wait forever for model 1.
  return std::max(1, std::min(threads, settings.models));
}

int threads_per_model(const Settings& settings) {
  const int threads = settings.threads == 0 ? usable_cores() : settings.threads;
  return std::max(1, threads / running_models(settings));
}

std::vector<Coordinates> run_models(const Settings& settings, ModelRestraints restraints, Reporter& reporter,
                                    const ModelWork& work) {
  const std::uint64_t time_seed = settings.seed ? 0 : time_of_day_seed();
  const int k_models = settings.models;
  if (k_models == 1) {
    const ModelOutputs outputs = model_outputs(settings, 1);
    ModelJob job{1, model_seed(settings, time_seed, 1), outputs, std::move(restraints), reporter, false};
    work(job);
    return {};
  }

  const int running = running_models(settings);
  std::string heading = "Building ";
  append_int(heading, k_models);
  heading += " models from seeds " + seed_text(model_seed(settings, time_seed, 1), settings) + " to " +
             seed_text(model_seed(settings, time_seed, k_models), settings) + ", ";
  append_int(heading, running);
  reporter.line(heading + " at a time.");

  std::vector<ModelOutcome> outcomes(static_cast<std::size_t>(k_models));
  std::mutex mutex;
  std::condition_variable finished;
  ModelQueue queue(k_models, std::move(restraints));
  auto worker = [&] {
    int k = 0;
    ModelRestraints own;
    while (queue.take(k, own)) {
      ModelOutcome& outcome = outcomes[static_cast<std::size_t>(k - 1)];
      if (stop_requested()) {
        outcome.skipped = true;
      } else {
        try {
          const ModelOutputs outputs = model_outputs(settings, k);
          ModelJob job{k, model_seed(settings, time_seed, k), outputs, std::move(own), outcome.reporter, true};
          outcome.coordinates = work(job);
        } catch (...) {
          outcome.failure = std::current_exception();
          queue.stop();
        }
      }
      own = ModelRestraints{};
      std::lock_guard<std::mutex> lock(mutex);
      outcome.done = true;
      finished.notify_all();
    }
  };
  std::vector<std::thread> threads;
  try {
    for (int t = 0; t < running; ++t) threads.emplace_back(worker);
  } catch (...) {
    // The threads begun finish their models; no other model begins.
    queue.stop();
    for (std::thread& t : threads) t.join();
    throw;
  }

  // Each model's block as soon as it and every model before it are done.
  std::exception_ptr failure;
  for (int i = 0; i < k_models && !failure; ++i) {
    const int k = i + 1;
    ModelOutcome& outcome = outcomes[static_cast<std::size_t>(i)];
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return outcome.done; });
    }
    std::string block = "Model ";
    append_int(block, k);
    block += ", seed " + seed_text(model_seed(settings, time_seed, k), settings);
    if (outcome.skipped) {
      block += std::string(": not started, the run being stopped by ") + stop_signal_name() + "; no file written\n";
    } else {
      block += ", structure file " + printable(model_file_path(settings.output_path, k)) + ":\n";
      block += outcome.reporter.kept();
    }
    reporter.text(block);
    reporter.flush();
    std::string().swap(outcome.reporter.kept());
    failure = outcome.failure;
  }
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);

  std::vector<Coordinates> models;
  models.reserve(outcomes.size());
  for (ModelOutcome& outcome : outcomes) models.push_back(std::move(outcome.coordinates));
  return models;
}

void finish_ensemble(const Settings& settings, std::vector<Coordinates> models, const BeadGenome& genome,
                     Reporter& reporter, PageContents page) {
  if (models.size() < 2) return;
  // Contacts cannot tell a chain from its mirror image: the models of a count
  // run are compared allowing reflections, and written superposed onto the
  // medoid (the other runs' outputs stay as they were).
  const bool counts = settings.counts == 1;
  const EnsembleSummary summary = summarize_ensemble(models, counts);
  if (counts && (!settings.pdb_path.empty() || !settings.cif_path.empty())) {
    const Coordinates& medoid = models[static_cast<std::size_t>(summary.medoid - 1)];
    for (std::size_t k = 0; k < models.size(); ++k)
      if (static_cast<int>(k) + 1 != summary.medoid) models[k] = superpose(medoid, models[k], true).apply(models[k]);
  }
  // The shared files and the summary are each written even when another
  // could not be; the first failure ends the run once they all are.
  FirstFailure outputs;
  if (!settings.pdb_path.empty() || !settings.cif_path.empty() || !settings.html_path.empty()) {
    // The writers read chains: the models' chains again, from their
    // coordinates (each dropped once its chain is built), only while these
    // files are written.
    std::vector<std::unique_ptr<Double_list>> chains;
    std::vector<const Double_list*> list;
    for (Coordinates& model : models) {
      chains.push_back(std::make_unique<Double_list>());
      for (const Point3& p : model) chains.back()->append_node(p[0], p[1], p[2]);
      Coordinates().swap(model);
      list.push_back(chains.back().get());
    }
    outputs.attempt(
        [&] { write_extra_outputs(ensemble_outputs(settings), ModelList(list.data(), list.size()), genome); });
    page.models = ModelList(list.data(), list.size());
    page.mirror_allowed = counts;
    outputs.attempt([&] { write_html_output(ensemble_outputs(settings), page); });
  }
  const std::string path = ensemble_summary_path(settings.output_path);
  outputs.attempt([&] {
    if (!write_ensemble_table(path, summary)) fail("Unable to write the ensemble summary " + path + "\n");
  });
  outputs.raise();
  report_summary(summary, path, reporter);
}
