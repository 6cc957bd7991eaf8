/*
 * Gathers the compiled settings, identity, manifests, access authority, assets and icon into one
 * application context, and can run such a builder on a thread of its own. The new thread either
 * stores the context in a shared job or prints the reason it could not. The caller joins the
 * thread and then takes an empty job as the sign of failure.
 */
#include "app/lib/context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "access/authority.hpp"
#include "app/lib/product.hpp"
#include "config/compiled.hpp"
#include "content/compiled_assets.hpp"
#include "content/icon/window_icon.hpp"
#include "support/fatal.hpp"
#include "support/text.hpp"
#include "support/thread_name.hpp"

namespace ulmok::app {
namespace {

// Lives on the stack of buildContextOnThread, which joins the thread before returning, so the
// pointers stay valid and `context` needs no lock.
struct ContextJob {
  const std::function<Result<shell::ApplicationContext>()>* builder;
  std::optional<shell::ApplicationContext> context;
};

void* runContextJob(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  nameCurrentThread(kContextThreadName);
  std::string failure;
  // An exception that left a thread's start routine would terminate the process without the
  // message below.
  try {
    auto built = (*job->builder)();
    if (built) {
      job->context.emplace(std::move(*built));
      return nullptr;
    }
    failure = built.error();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  // The job has no field for the reason, so it must be printed here; the caller knows only that
  // the context is empty.
  std::fprintf(stderr, "thread '%s' failed: %s\n", kContextThreadName, failure.c_str());
  std::fflush(stderr);
  return nullptr;
}

}  // namespace

Result<shell::ApplicationContext> generateContext() {
  auto settings = config::compiledSettings();
  if (!settings) return settings.failure();
  auto identity = config::compiledIdentity();
  if (!identity) return identity.failure();
  auto manifests = buildManifests();
  // Must come before the context is put together, since that moves `manifests` away.
  auto list = access::expandCapability(applicationCapability(), manifests);
  if (!list) return list.failure();

  shell::ApplicationContext context{
      std::move(*settings),          std::move(*identity),
      std::move(manifests),          std::make_unique<access::AccessAuthority>(std::move(*list)),
      content::compiledAssetStore(), content::defaultWindowIcon(),
  };
  return context;
}

shell::ApplicationContext buildContextOnThread(const std::function<Result<shell::ApplicationContext>()>& builder) {
  ContextJob job{&builder, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Explicit, so no setting of the default thread stack size applies.
  int error = pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread{};
  // Skipped if the stack size was refused. Pthread calls return their error number instead of
  // setting errno, so `error` carries either failure to the message below.
  if (error == 0) error = pthread_create(&thread, &attributes, &runContextJob, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    fatal(concat({"unable to create thread with 8MiB stack: ", std::strerror(error), " (os error ", error, ")"}));
  }
  pthread_join(thread, nullptr);
  if (!job.context) fatal("the generated application context failed during its creation");
  return std::move(*job.context);
}

}  // namespace ulmok::app
