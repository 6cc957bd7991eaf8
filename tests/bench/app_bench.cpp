// Figures for the application's hot paths: one greet call through the whole
// bridge (decision, dispatch, argument decoding, reply), and building the
// generated context.
#include <benchmark/benchmark.h>

#include "app/lib/assembly.hpp"
#include "app/lib/context.hpp"

namespace ulmok::app {
namespace {

// The application the greet benchmarks call into; null, with the benchmark
// skipped for the reason, when it cannot be built.
std::unique_ptr<shell::App> buildOrSkip(benchmark::State& state) {
  auto app = makeBuilder().build(buildContextOnThread());
  if (!app) {
    state.SkipWithError(app.error().c_str());
    return nullptr;
  }
  return std::move(*app);
}

// The caller the greet benchmarks call as: the main window's page on the
// local asset origin.
shell::CallerInfo localCaller() { return {shell::localAssetOrigin(false) + "/", "main", "main"}; }

// A greet call's message text as the transport writes it.
std::string greetMessage(const shell::App& app) {
  return R"({"cmd":"greet","key":")" + app.invocationKey() + R"(","payload":{"name":"Ada"}})";
}

void BM_GreetThroughBridge(benchmark::State& state) {
  const auto app = buildOrSkip(state);
  if (!app) return;
  const shell::CallerInfo caller = localCaller();
  const std::string key = app->invocationKey();
  const Json args = {{"name", "Ada"}};
  for (auto _ : state) {
    Json reply;
    shell::Responder responder([&reply](shell::Outcome o) { reply = std::move(o.value); });
    app->bridge().handle(shell::InvokeMessage{"greet", args, key}, caller, responder);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_GreetThroughBridge);

// Greet calls handled from their message text, each reply written by `write`.
template <class Write>
void greetFromMessageText(benchmark::State& state, Write write) {
  const auto app = buildOrSkip(state);
  if (!app) return;
  const shell::CallerInfo caller = localCaller();
  const std::string text = greetMessage(*app);
  for (auto _ : state) {
    std::string reply;
    shell::Responder responder([&reply, &write](shell::Outcome o) { reply = write(o); });
    app->bridge().handleMessage(text, caller, responder);
    benchmark::DoNotOptimize(reply);
  }
}

void BM_GreetMessageDecodedAndAnswered(benchmark::State& state) {
  greetFromMessageText(state, [](const shell::Outcome& o) { return Json{{"ok", o.ok}, {"value", o.value}}.dump(); });
}
BENCHMARK(BM_GreetMessageDecodedAndAnswered);

// A call as a backend makes it: the message text decoded and handled, the
// reply written as the text the page reads (replyText).
void BM_GreetAsTheBackendsCallIt(benchmark::State& state) {
  greetFromMessageText(state, [](const shell::Outcome& o) { return shell::replyText(o); });
}
BENCHMARK(BM_GreetAsTheBackendsCallIt);

// The reply text of a greeting and of a small record.
void BM_ReplyText(benchmark::State& state) {
  const shell::Outcome greeting{true, "Hello, Ada! You've been greeted from C++!"};
  const shell::Outcome record{true, Json{{"width", 1360}, {"height", 860}}};
  for (auto _ : state) {
    auto text = shell::replyText(greeting);
    benchmark::DoNotOptimize(text);
    auto other = shell::replyText(record);
    benchmark::DoNotOptimize(other);
  }
}
BENCHMARK(BM_ReplyText);

// A greet call's message text with a key of the usual length, for the decoding
// benchmarks.
constexpr std::string_view kGreetMessageText =
    R"({"cmd":"greet","key":"0123456789abcdef0123456789abcdef","payload":{"name":"Ada"}})";

// The message decoding alone, the part of a call that grows with its text.
void BM_DecodeInvokeMessage(benchmark::State& state) {
  for (auto _ : state) {
    auto message = shell::decodeInvokeMessage(kGreetMessageText);
    benchmark::DoNotOptimize(message);
  }
}
BENCHMARK(BM_DecodeInvokeMessage);

// The same text through the general parser: what the direct reading saves.
void BM_DecodeInvokeMessageGenerally(benchmark::State& state) {
  for (auto _ : state) {
    auto message = shell::decodeInvokeMessageGenerally(kGreetMessageText);
    benchmark::DoNotOptimize(message);
  }
}
BENCHMARK(BM_DecodeInvokeMessageGenerally);

void BM_GenerateContext(benchmark::State& state) {
  for (auto _ : state) {
    auto context = generateContext();
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_GenerateContext);

void BM_BuildContextOnThread(benchmark::State& state) {
  for (auto _ : state) {
    auto context = buildContextOnThread();
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_BuildContextOnThread);

}  // namespace
}  // namespace ulmok::app
