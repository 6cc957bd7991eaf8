// ulmok-driver: the real application (same groups, command table and
// context as the program) started at a given address, which runs a script in
// the first page it loads and prints the script's result. End-to-end tests
// and benchmarks drive the Linux shell through it.
//
//   ulmok-driver [options] URL SCRIPT_FILE
//
// SCRIPT_FILE is the body of an async function run in the page; its awaited
// value is printed as {"result": <value as JSON>}, a failure as
// {"error": <text>}. Options:
//   --screenshot FILE    save the view's visible area as PNG after the script
//   --timeout S          give up after S seconds (default 30): error, status 3
//   --window-info        also print {"window": {...}}: title, sizes, hints
//   --load-time          also print {"loadMs": N}: process start to first load
//   --bare-channel       register two more reply handlers that answer at once:
//                        "ulmokBare" with the message itself as a value,
//                        "ulmokBareText" with a fixed text as the error message;
//                        and "ulmokCpu", answering with the CPU time used so far
//                        and the resident memory of this (the UI) process and
//                        of each of the engine's web processes started under it
//   --empty-asset-store  serve the local origin from a store with no files
//   --loads N            run the script after each of the first N loads of the
//                        page (default 1); every result but the last is
//                        printed as {"result": …} when its load has ended
//   --listener-count     after each script print {"pageListeners": N}, the
//                        event listeners of pages that the shell holds
//   --event-bench        register the reply handler "ulmokEventBench": the
//                        message "emit:N" emits N events "bench" (payload i)
//                        to the window at once, "emitSpread:N" one per turn
//                        of the loop; "eval:N" and "evalSpread:N" run the
//                        script "__benchBare(i)" N times the same ways
//   --close              end by closing the window as its user would, rather
//                        than destroying it; if it is still open 5 s later,
//                        print {"stillOpen": true} and destroy it
//   --save-answer A      answer each download's save dialog (the real one)
//                        as the user would: "cancel", "offered" (save to the
//                        folder and name it offers) or a path to save to,
//                        confirming the replacement of an existing file
//   --answer-after MS    how long each save dialog or question is shown
//                        before it is answered (default 300)
//   --dialog-screenshot FILE  save the screen as PNG while the first save
//                        dialog is shown
//   --bar-screenshot FILE  save the screen as PNG once the download bar shows
//                        some progress
//   --cancel-from-bar    close the download bar once it shows
//   --answer A           answer the next question the window asks (a
//                        message dialog: the page's alerts, confirms, prompts
//                        and leave-page questions, permission requests) with
//                        the button A ("ok", "cancel") or by closing it
//                        ("close"); "ok=TEXT" types TEXT into its entry
//                        first; may be given again for the next ones. Prints
//                        {"asked": [...]} at the end: each question's title,
//                        texts, buttons, entry text and modality; a question
//                        beyond the given answers is closed. Other dialogs
//                        (printing, choosing a file) are listed by their type,
//                        title and modality, and cancelled
//   --question-screenshot FILE  save the screen as PNG while the first
//                        question is shown, before it is answered
//   --find-report        print {"find": {...}} at the end: whether the find
//                        bar is shown, its text and what it says of matches
// With --save-answer the driver also waits, after the script, until every
// download has ended and no dialog is left open, and prints
// {"downloads": {...}}: each download's address and error, what each save
// dialog showed, the texts and fractions the download bar showed, and the
// messages shown in the window (then closed).
// Every line on stdout is one JSON object; the result line comes last but for
// the one --close may add.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "app/lib/assembly.hpp"
#include "app/lib/context.hpp"
#include "support/fatal.hpp"
#include "support/json.hpp"

namespace {

using ulmok::OrderedJson;
using ulmok::shell::gtk::GChars;
using ulmok::shell::gtk::GErrorPtr;
using ulmok::shell::gtk::GObjectPtr;

constexpr int kUsageStatus = 2;
constexpr int kTimeoutStatus = 3;

struct Options {
  std::optional<std::string> screenshot;
  int timeoutSeconds = 30;
  bool windowInfo = false;
  bool loadTime = false;
  bool bareChannel = false;
  bool emptyAssetStore = false;
  int loads = 1;
  bool listenerCount = false;
  bool eventBench = false;
  bool close = false;
  std::optional<std::string> saveAnswer;
  std::optional<std::string> dialogScreenshot;
  std::optional<std::string> barScreenshot;
  int answerAfterMs = 300;
  bool cancelFromBar = false;
  std::vector<std::string> answers;
  std::optional<std::string> questionScreenshot;
  bool findReport = false;
  std::string url;

  bool downloads() const { return saveAnswer.has_value(); }
  std::string scriptFile;
};

[[noreturn]] void usage(const std::string& problem) {
  std::fprintf(
      stderr,
      "ulmok-driver: %s\n"
      "usage: ulmok-driver [--screenshot FILE] [--timeout S] [--window-info] [--load-time]\n"
      "                    [--bare-channel] [--empty-asset-store] [--loads N] [--listener-count]\n"
      "                    [--event-bench] [--close] [--save-answer A] [--answer-after MS] [--dialog-screenshot FILE]\n"
      "                    [--bar-screenshot FILE] [--cancel-from-bar] [--answer A]... [--question-screenshot FILE]\n"
      "                    [--find-report] URL SCRIPT_FILE\n",
      problem.c_str());
  std::exit(kUsageStatus);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--screenshot") {
      options.screenshot = value();
    } else if (arg == "--timeout") {
      const std::string text = value();
      char* end = nullptr;
      const long seconds = std::strtol(text.c_str(), &end, 10);
      if (end == text.c_str() || *end != '\0' || seconds <= 0 || seconds > 3600) usage("bad timeout " + text);
      options.timeoutSeconds = static_cast<int>(seconds);
    } else if (arg == "--window-info") {
      options.windowInfo = true;
    } else if (arg == "--load-time") {
      options.loadTime = true;
    } else if (arg == "--bare-channel") {
      options.bareChannel = true;
    } else if (arg == "--empty-asset-store") {
      options.emptyAssetStore = true;
    } else if (arg == "--loads") {
      const std::string text = value();
      char* end = nullptr;
      const long loads = std::strtol(text.c_str(), &end, 10);
      if (end == text.c_str() || *end != '\0' || loads <= 0 || loads > 100) usage("bad load count " + text);
      options.loads = static_cast<int>(loads);
    } else if (arg == "--listener-count") {
      options.listenerCount = true;
    } else if (arg == "--event-bench") {
      options.eventBench = true;
    } else if (arg == "--close") {
      options.close = true;
    } else if (arg == "--save-answer") {
      options.saveAnswer = value();
    } else if (arg == "--answer-after") {
      const std::string text = value();
      char* end = nullptr;
      const long ms = std::strtol(text.c_str(), &end, 10);
      if (end == text.c_str() || *end != '\0' || ms < 0 || ms > 60000) usage("bad answer delay " + text);
      options.answerAfterMs = static_cast<int>(ms);
    } else if (arg == "--dialog-screenshot") {
      options.dialogScreenshot = value();
    } else if (arg == "--bar-screenshot") {
      options.barScreenshot = value();
    } else if (arg == "--cancel-from-bar") {
      options.cancelFromBar = true;
    } else if (arg == "--answer") {
      options.answers.push_back(value());
    } else if (arg == "--question-screenshot") {
      options.questionScreenshot = value();
    } else if (arg == "--find-report") {
      options.findReport = true;
    } else if (arg.size() > 1 && arg.front() == '-') {
      usage("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) usage("expected URL and SCRIPT_FILE");
  options.url = positional[0];
  options.scriptFile = positional[1];
  return options;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) usage("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Milliseconds since this process started, from the kernel's record of its
// start time (clock ticks after boot) and the boot-time clock.
double millisecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 22; the command name in field 2 may hold blanks, so count after ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long startTicks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 22) {
      startTicks = std::stoull(field);
      break;
    }
  }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  return nowMs - static_cast<double>(startTicks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class Driver {
 public:
  Driver(Options options, std::string script) : options_(std::move(options)), script_(std::move(script)) {}

  ulmok::shell::gtk::GtkBackendOptions backendOptions() {
    ulmok::shell::gtk::GtkBackendOptions backend;
    backend.startAddressOverride = options_.url;
    backend.onViewCreated = [this](GtkWindow* window, WebKitWebView* view) {
      window_ = window;
      if (options_.bareChannel) addBareChannel(view);
      if (options_.eventBench) addEventBench(view);
      if (options_.loads > 1) g_signal_connect(view, "load-changed", G_CALLBACK(&Driver::onLoadChanged), this);
      if (options_.downloads()) watchDownloads(view);
      if (!options_.answers.empty()) questionTimer_ = g_timeout_add(40, &Driver::onQuestionTick, this);
      timeout_ = g_timeout_add_seconds(static_cast<guint>(options_.timeoutSeconds), &Driver::onTimeout, this);
    };
    backend.onFirstLoad = [this](GtkWindow* window, WebKitWebView* view) { onFirstLoad(window, view); };
    return backend;
  }

  int status() const { return status_; }
  void setApp(ulmok::shell::App* app) { app_ = app; }

 private:
  // The engine's two ways to answer, with nothing else around them.
  static void addBareChannel(WebKitWebView* view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ulmokBare", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::ulmokBare", G_CALLBACK(&Driver::onBareMessage),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ulmokBareText", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::ulmokBareText",
                     G_CALLBACK(&Driver::onBareTextMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ulmokCpu", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::ulmokCpu", G_CALLBACK(&Driver::onCpuMessage),
                     nullptr);
  }

  // CPU seconds used so far by this thread (the UI thread) and by the
  // engine's web processes, this process's resident memory and each web
  // process's by its pid, as {"ui": s, "web": s, "rssKb": n, "webRssKb":
  // {pid: n}}: a page takes them around a measurement, so that figures do not
  // depend on what else the machine is doing.
  static gboolean onCpuMessage(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply, gpointer) {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    double webSeconds = 0;
    OrderedJson webRss = OrderedJson::object();
    for (const auto& process : webProcesses()) {
      // Fields 14 and 15 (user and system ticks), counted from 1.
      webSeconds += static_cast<double>(std::stoull(process.fields[11]) + std::stoull(process.fields[12])) /
                    static_cast<double>(sysconf(_SC_CLK_TCK));
      webRss[process.pid] = residentKilobytes(process.pid);
    }
    OrderedJson cpu{{"ui", seconds(usage.ru_utime) + seconds(usage.ru_stime)},
                    {"web", webSeconds},
                    {"rssKb", residentKilobytes("self")},
                    {"webRssKb", std::move(webRss)}};
    webkit_script_message_reply_return_error_message(reply, cpu.dump().c_str());
    return TRUE;
  }

  // VmRSS of /proc/<process>/status; -1 once the process is gone.
  static long residentKilobytes(const std::string& process) {
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
  }

  // What /proc/<pid>/stat says of a process: its command name (cut to 15
  // bytes) and the fields after it (field 3 onwards, counted from 1).
  struct ProcessStat {
    std::string pid;
    std::string name;
    std::vector<std::string> fields;
  };

  // The web processes descended from this one, directly or through a launcher
  // (a sandbox puts one between them).
  static std::vector<ProcessStat> webProcesses() {
    std::vector<ProcessStat> all;
    GDir* processes = g_dir_open("/proc", 0, nullptr);
    if (processes == nullptr) return {};
    while (const gchar* name = g_dir_read_name(processes)) {
      if (!g_ascii_isdigit(name[0])) continue;
      std::ifstream statFile(std::string("/proc/") + name + "/stat");
      std::string text((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
      // The command name may hold blanks and parentheses: it ends at the last ')'.
      const auto open = text.find('(');
      const auto close = text.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close + 2 > text.size()) continue;
      std::istringstream fields(text.substr(close + 2));
      ProcessStat process{
          name, text.substr(open + 1, close - open - 1),
          std::vector<std::string>((std::istream_iterator<std::string>(fields)), std::istream_iterator<std::string>())};
      if (process.fields.size() >= 13) all.push_back(std::move(process));
    }
    g_dir_close(processes);
    // Field 4 is the parent. A child may be listed before its parent (pids
    // wrap around), so the walk goes on until a pass adds nothing.
    std::set<std::string> ours{std::to_string(getpid())};
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& process : all) {
        if (ours.count(process.fields[1]) != 0 && ours.insert(process.pid).second) grew = true;
      }
    }
    std::vector<ProcessStat> found;
    for (auto& process : all) {
      if (process.name == "WebKitWebProces" && ours.count(process.pid) != 0) found.push_back(std::move(process));
    }
    return found;
  }

  // Answers with the message itself, as a value.
  static gboolean onBareMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    webkit_script_message_reply_return_value(reply, value);
    return TRUE;
  }

  // Answers with a fixed text, through the error-message path the bridge's
  // replies take.
  static gboolean onBareTextMessage(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply, gpointer) {
    webkit_script_message_reply_return_error_message(reply, "{\"ok\":true,\"value\":\"bare\"}");
    return TRUE;
  }

  void onFirstLoad(GtkWindow* window, WebKitWebView* view) {
    if (options_.loadTime) {
      OrderedJson line;
      line["loadMs"] = millisecondsSinceProcessStart();
      printLine(line.dump());
    }
    if (options_.windowInfo) windowInfo_ = describeWindow(window, view);
    runScript(view);
  }

  static void onScriptDone(GObject* object, GAsyncResult* result, gpointer self) {
    auto* driver = static_cast<Driver*>(self);
    if (driver->finished_) return;
    GErrorPtr error;
    const auto value = GObjectPtr<JSCValue>::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, error.out()));
    if (!value) {
      OrderedJson line;
      line["error"] = error ? error.message() : "the script failed";
      driver->resultLine_ = line.dump();
    } else {
      const GChars json(jsc_value_is_undefined(value.get()) ? nullptr : jsc_value_to_json(value.get(), 0));
      driver->resultLine_ = std::string("{\"result\": ") + (json ? json.get() : "null") + "}";
    }
    if (driver->options_.listenerCount) driver->printListenerCount();
    if (++driver->scriptsRun_ < driver->options_.loads) {
      // Later loads run the script again; this one's result is printed now.
      printLine(driver->resultLine_);
      return;
    }
    driver->afterScript(WEBKIT_WEB_VIEW(object));
  }

  void printListenerCount() const {
    if (app_ == nullptr) return;
    printLine(OrderedJson{{"pageListeners", app_->events().pageListenerCount()}}.dump());
  }

  void runScript(WebKitWebView* view) {
    webkit_web_view_call_async_javascript_function(view, script_.c_str(), static_cast<gssize>(script_.size()), nullptr,
                                                   nullptr, "ulmok-driver-script", nullptr, &Driver::onScriptDone,
                                                   this);
  }

  // Loads after the first, while the script is to run again.
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* driver = static_cast<Driver*>(self);
    if (event != WEBKIT_LOAD_FINISHED || driver->finished_) return;
    if (++driver->loadsSeen_ < 2 || driver->scriptsRun_ >= driver->options_.loads) return;
    driver->runScript(view);
  }

  // Native-to-page events against bare script runs (see --event-bench).
  void addEventBench(WebKitWebView* view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ulmokEventBench", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::ulmokEventBench", G_CALLBACK(&Driver::onEventBench),
                     this);
    benchView_ = view;
  }

  struct BenchRun {
    Driver* driver;
    bool events;
    long count;
    long next = 0;
  };

  void benchStep(BenchRun& run) {
    const long i = run.next++;
    if (run.events) {
      app_->events().emitTo("main", "bench", i);
    } else {
      const std::string script = "__benchBare(" + std::to_string(i) + ")";
      webkit_web_view_evaluate_javascript(benchView_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
  }

  static gboolean onEventBench(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
    auto* driver = static_cast<Driver*>(self);
    char* text = jsc_value_to_string(value);
    const std::string message = text != nullptr ? text : "";
    g_free(text);
    const auto colon = message.find(':');
    const std::string mode = message.substr(0, colon);
    const long count = colon == std::string::npos ? 0 : std::strtol(message.c_str() + colon + 1, nullptr, 10);
    auto* run = new BenchRun{driver, mode.rfind("emit", 0) == 0, count};
    webkit_script_message_reply_return_error_message(reply, "started");
    if (mode == "emit" || mode == "eval") {
      while (run->next < run->count) driver->benchStep(*run);
      delete run;
    } else {
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer data) -> gboolean {
            auto* step = static_cast<BenchRun*>(data);
            step->driver->benchStep(*step);
            return step->next < step->count ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
          },
          run, [](gpointer data) { delete static_cast<BenchRun*>(data); });
    }
    return TRUE;
  }

  // ---- Questions ----

  // Every message dialog over the window, recorded and then answered, after
  // a moment on screen.
  static gboolean onQuestionTick(gpointer self) {
    auto* driver = static_cast<Driver*>(self);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      auto* window = GTK_WINDOW(item->data);
      // Marked on the object: a later dialog may get an earlier one's address.
      if (!GTK_IS_DIALOG(window) || !gtk_widget_get_mapped(GTK_WIDGET(window))) continue;
      if (g_object_get_data(G_OBJECT(window), "driver") != nullptr) continue;
      g_object_set_data(G_OBJECT(window), "driver", driver);
      g_timeout_add(static_cast<guint>(driver->options_.answerAfterMs), &Driver::onQuestion, g_object_ref(window));
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }

  static GtkEntry* entryIn(GtkWidget* widget) {
    if (GTK_IS_ENTRY(widget)) return GTK_ENTRY(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkEntry* found = nullptr;
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
      found = entryIn(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return found;
  }

  static gboolean onQuestion(gpointer data) {
    auto* window = GTK_WINDOW(data);
    auto* driver = static_cast<Driver*>(g_object_get_data(G_OBJECT(window), "driver"));
    if (!GTK_IS_MESSAGE_DIALOG(window)) {
      // Another dialog (printing, choosing files): what it is, then cancelled.
      driver->asked_.push_back(OrderedJson{{"dialog", G_OBJECT_TYPE_NAME(window)},
                                           {"title", textOf(gtk_window_get_title(window))},
                                           {"modal", gtk_window_get_modal(window) != FALSE},
                                           {"ownWindow", gtk_window_get_transient_for(window) == driver->window_}});
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
      g_object_unref(window);
      return G_SOURCE_REMOVE;
    }
    gchar* text = nullptr;
    gchar* detail = nullptr;
    g_object_get(window, "text", &text, "secondary-text", &detail, nullptr);
    OrderedJson buttons = OrderedJson::array();
    std::map<std::string, GtkWidget*> byName;
    GtkWidget* anyButton = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
    if (anyButton == nullptr) anyButton = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    GList* children =
        anyButton == nullptr ? nullptr : gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(anyButton)));
    for (GList* child = children; child != nullptr; child = child->next) {
      if (!GTK_IS_BUTTON(child->data)) continue;
      const std::string label = gtk_button_get_label(GTK_BUTTON(child->data));
      buttons.push_back(label);
      const int response = gtk_dialog_get_response_for_widget(GTK_DIALOG(window), GTK_WIDGET(child->data));
      byName[response == GTK_RESPONSE_OK       ? "ok"
             : response == GTK_RESPONSE_CANCEL ? "cancel"
                                               : label] = GTK_WIDGET(child->data);
    }
    g_list_free(children);
    GtkEntry* entry = entryIn(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window)));
    auto& asked = driver->asked_;
    asked.push_back(OrderedJson{{"title", textOf(gtk_window_get_title(window))},
                                {"text", textOf(text)},
                                {"detail", textOf(detail)},
                                {"buttons", buttons},
                                {"entry", entry ? OrderedJson(gtk_entry_get_text(entry)) : OrderedJson(nullptr)},
                                {"modal", gtk_window_get_modal(window) != FALSE},
                                {"ownWindow", gtk_window_get_transient_for(window) == driver->window_}});
    g_free(text);
    g_free(detail);
    const std::size_t index = asked.size() - 1;
    if (index == 0 && driver->options_.questionScreenshot) driver->saveScreen(*driver->options_.questionScreenshot);
    std::string answer = index < driver->options_.answers.size() ? driver->options_.answers[index] : "close";
    if (answer.rfind("ok=", 0) == 0 && entry != nullptr) {
      gtk_entry_set_text(entry, answer.c_str() + 3);
      answer = "ok";
    }
    if (byName.count(answer) != 0) {
      gtk_button_clicked(GTK_BUTTON(byName[answer]));
    } else {
      gtk_window_close(window);
    }
    g_object_unref(window);
    return G_SOURCE_REMOVE;
  }

  static std::string textOf(const gchar* text) { return text != nullptr ? text : ""; }

  // The find bar above the view, if the window has one.
  static GtkWidget* findBar(GtkWindow* window) {
    GtkWidget* column = gtk_bin_get_child(GTK_BIN(window));
    GList* children = gtk_container_get_children(GTK_CONTAINER(column));
    GtkWidget* bar = nullptr;
    for (GList* child = children; child != nullptr; child = child->next) {
      if (GTK_IS_SEARCH_BAR(child->data)) bar = GTK_WIDGET(child->data);
    }
    g_list_free(children);
    return bar;
  }

  static std::string labelIn(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget)) return {};
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    std::string found;
    for (GList* child = children; child != nullptr && found.empty(); child = child->next) {
      found = labelIn(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return found;
  }

  OrderedJson findState() const {
    GtkWidget* bar = findBar(window_);
    if (bar == nullptr) return nullptr;
    GtkEntry* entry = entryIn(bar);
    return OrderedJson{{"shown", gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar)) != FALSE},
                       {"text", entry ? gtk_entry_get_text(entry) : ""},
                       {"status", labelIn(bar)}};
  }

  // ---- Downloads ----

  void watchDownloads(WebKitWebView* view) {
    downloads_ = OrderedJson{{"started", OrderedJson::array()},
                             {"dialogs", OrderedJson::array()},
                             {"bar", OrderedJson::array()},
                             {"fractions", OrderedJson::array()},
                             {"messages", OrderedJson::array()}};
    g_signal_connect(webkit_web_view_get_context(view), "download-started", G_CALLBACK(&Driver::onDownloadStarted),
                     this);
    watchTimer_ = g_timeout_add(40, &Driver::onWatchTick, this);
  }

  static void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto* driver = static_cast<Driver*>(self);
    auto& started = driver->downloads_["started"];
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    g_object_set_data(G_OBJECT(download), "driver-index", GSIZE_TO_POINTER(started.size()));
    started.push_back(OrderedJson{{"uri", uri != nullptr ? uri : ""}, {"error", nullptr}, {"ended", false}});
    ++driver->activeDownloads_;
    driver->lastDownloadEvent_ = g_get_monotonic_time();
    g_signal_connect(download, "failed", G_CALLBACK(&Driver::onDownloadFailed), self);
    g_signal_connect(download, "finished", G_CALLBACK(&Driver::onDownloadFinished), self);
  }

  OrderedJson& entryOf(WebKitDownload* download) {
    return downloads_["started"][GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(download), "driver-index"))];
  }

  static void onDownloadFailed(WebKitDownload* download, GError* error, gpointer self) {
    static_cast<Driver*>(self)->entryOf(download)["error"] = error->message;
  }

  static void onDownloadFinished(WebKitDownload* download, gpointer self) {
    auto* driver = static_cast<Driver*>(self);
    driver->entryOf(download)["ended"] = true;
    --driver->activeDownloads_;
    driver->lastDownloadEvent_ = g_get_monotonic_time();
  }

  // What the window and the screen show now: the download bar's text, and
  // dialogs, which are answered once seen.
  static gboolean onWatchTick(gpointer self) {
    auto* driver = static_cast<Driver*>(self);
    driver->readBar();
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      auto* window = GTK_WINDOW(item->data);
      if (window == driver->window_ || !gtk_widget_get_mapped(GTK_WIDGET(window))) continue;
      if (!driver->handled_.insert(window).second) continue;
      driver->lastDownloadEvent_ = g_get_monotonic_time();
      if (GTK_IS_FILE_CHOOSER_DIALOG(window)) {
        // Drawn before it is answered.
        g_object_set_data(G_OBJECT(window), "driver", driver);
        g_timeout_add(static_cast<guint>(driver->options_.answerAfterMs), &Driver::onSaveDialog, g_object_ref(window));
      } else if (GTK_IS_MESSAGE_DIALOG(window)) {
        gchar* text = nullptr;
        g_object_get(window, "text", &text, nullptr);
        GtkWindow* parent = gtk_window_get_transient_for(window);
        if (GTK_IS_FILE_CHOOSER_DIALOG(parent)) {
          // The dialog asks before it lets a file be replaced: the answer
          // says to.
          driver->downloads_["dialogs"].back()["confirmed"] = text != nullptr ? text : "";
          gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
        } else {
          driver->downloads_["messages"].push_back(OrderedJson{{"text", text != nullptr ? text : ""},
                                                               {"modal", gtk_window_get_modal(window) != FALSE},
                                                               {"ownWindow", parent == driver->window_}});
          gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CLOSE);
        }
        g_free(text);
      }
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }

  void readBar() {
    GtkWidget* column = gtk_bin_get_child(GTK_BIN(window_));
    if (!GTK_IS_CONTAINER(column)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(column));
    for (GList* item = children; item != nullptr; item = item->next) {
      if (!GTK_IS_INFO_BAR(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
      auto* bar = GTK_INFO_BAR(item->data);
      GList* parts = gtk_container_get_children(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)));
      for (GList* part = parts; part != nullptr; part = part->next) {
        if (!GTK_IS_PROGRESS_BAR(part->data)) continue;
        const gchar* text = gtk_progress_bar_get_text(GTK_PROGRESS_BAR(part->data));
        const std::string shown = text != nullptr ? text : "";
        auto& seen = downloads_["bar"];
        if (seen.empty() || seen.back().get<std::string>() != shown) seen.push_back(shown);
        const double fraction = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(part->data));
        auto& fractions = downloads_["fractions"];
        if (fractions.empty() || fractions.back().get<double>() != fraction) fractions.push_back(fraction);
        if (options_.barScreenshot && !barShot_ && fraction > 0.3 && fraction < 1) {
          barShot_ = true;
          // Drawn before it is looked at.
          g_timeout_add(
              100,
              [](gpointer self) {
                auto* driver = static_cast<Driver*>(self);
                driver->saveScreen(*driver->options_.barScreenshot);
                return G_SOURCE_REMOVE;
              },
              this);
        }
        if (options_.cancelFromBar && !cancelledFromBar_ && shown.rfind("Downloading ", 0) == 0) {
          cancelledFromBar_ = true;
          gtk_info_bar_response(bar, GTK_RESPONSE_CLOSE);
        }
      }
      g_list_free(parts);
    }
    g_list_free(children);
  }

  static gboolean onSaveDialog(gpointer data) {
    auto* window = GTK_WINDOW(data);
    auto* driver = static_cast<Driver*>(g_object_get_data(G_OBJECT(window), "driver"));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(window);
    GChars folder(gtk_file_chooser_get_current_folder(chooser));
    GChars name(gtk_file_chooser_get_current_name(chooser));
    driver->downloads_["dialogs"].push_back(
        OrderedJson{{"title", gtk_window_get_title(window) != nullptr ? gtk_window_get_title(window) : ""},
                    {"save", gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE},
                    {"folder", folder ? folder.get() : ""},
                    {"name", name ? name.get() : ""},
                    {"overwriteConfirmation", gtk_file_chooser_get_do_overwrite_confirmation(chooser) != FALSE},
                    {"modal", gtk_window_get_modal(window) != FALSE},
                    {"ownWindow", gtk_window_get_transient_for(window) == driver->window_}});
    if (driver->options_.dialogScreenshot && !driver->dialogShot_) {
      driver->dialogShot_ = true;
      driver->saveScreen(*driver->options_.dialogScreenshot);
    }
    const std::string& answer = *driver->options_.saveAnswer;
    if (answer == "cancel") {
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    } else {
      if (answer != "offered") {
        GChars parent(g_path_get_dirname(answer.c_str()));
        GChars base(g_path_get_basename(answer.c_str()));
        gtk_file_chooser_set_current_folder(chooser, parent.get());
        gtk_file_chooser_set_current_name(chooser, base.get());
      }
      // As the Save button does: an existing file is asked about first.
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
    }
    driver->lastDownloadEvent_ = g_get_monotonic_time();
    g_object_unref(window);
    return G_SOURCE_REMOVE;
  }

  void saveScreen(const std::string& file) {
    GdkWindow* root = gdk_get_default_root_window();
    const auto screen = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
    if (!screen || !gdk_pixbuf_save(screen.get(), file.c_str(), "png", nullptr, nullptr)) {
      std::fprintf(stderr, "ulmok-driver: cannot save the screen to %s\n", file.c_str());
      status_ = 1;
    }
  }

  // Once every download has ended and nothing has happened for a while.
  static gboolean onSettleTick(gpointer data) {
    auto* driver = static_cast<Driver*>(data);
    constexpr gint64 kQuietMicroseconds = 800000;
    if (driver->finished_) return G_SOURCE_REMOVE;
    if (driver->activeDownloads_ > 0 || g_get_monotonic_time() - driver->lastDownloadEvent_ < kQuietMicroseconds) {
      return G_SOURCE_CONTINUE;
    }
    driver->readBar();
    printLine(OrderedJson{{"downloads", driver->downloads_}}.dump());
    driver->afterDownloads();
    return G_SOURCE_REMOVE;
  }

  void afterScript(WebKitWebView* view) {
    if (options_.downloads() && !downloadsSettled_) {
      downloadsSettled_ = true;
      settleView_ = view;
      lastDownloadEvent_ = std::max(lastDownloadEvent_, g_get_monotonic_time());
      g_timeout_add(50, &Driver::onSettleTick, this);
      return;
    }
    if (options_.screenshot) {
      webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                   &Driver::onSnapshot, this);
      return;
    }
    afterScreenshot();
  }

  void afterDownloads() { afterScript(settleView_); }

  static void onSnapshot(GObject* object, GAsyncResult* result, gpointer self) {
    auto* driver = static_cast<Driver*>(self);
    if (driver->finished_) return;
    GErrorPtr error;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, error.out());
    if (surface == nullptr) {
      std::fprintf(stderr, "ulmok-driver: no screenshot: %s\n", error ? error.message().c_str() : "unknown");
      driver->status_ = 1;
    } else {
      if (cairo_surface_write_to_png(surface, driver->options_.screenshot->c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "ulmok-driver: cannot write %s\n", driver->options_.screenshot->c_str());
        driver->status_ = 1;
      }
      cairo_surface_destroy(surface);
    }
    driver->afterScreenshot();
  }

  void afterScreenshot() {
    if (options_.windowInfo) {
      probeMinimum();
      return;
    }
    finish();
  }

  // Asks for a far smaller window and records what it becomes: GTK itself
  // keeps the content area within the minimum, also without a window manager.
  void probeMinimum() {
    g_signal_connect(window_, "configure-event", G_CALLBACK(&Driver::onConfigure), this);
    gtk_window_resize(window_, 100, 100);
    g_timeout_add(
        700,
        [](gpointer self) -> gboolean {
          static_cast<Driver*>(self)->finish();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    static_cast<Driver*>(self)->windowInfo_["afterShrink"] = {{"width", event->width}, {"height", event->height}};
    return FALSE;
  }

  // Size, alpha and the pixels as base64 RGBA rows, top to bottom.
  static OrderedJson describeIcon(GdkPixbuf* icon) {
    const int width = gdk_pixbuf_get_width(icon);
    const int height = gdk_pixbuf_get_height(icon);
    const int channels = gdk_pixbuf_get_n_channels(icon);
    const int stride = gdk_pixbuf_get_rowstride(icon);
    const guint8* pixels = gdk_pixbuf_read_pixels(icon);
    std::string rgba;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const guint8* pixel = pixels + static_cast<std::ptrdiff_t>(y) * stride + x * channels;
        rgba.append(reinterpret_cast<const char*>(pixel), 3);
        rgba.push_back(channels == 4 ? static_cast<char>(pixel[3]) : '\xff');
      }
    }
    const GChars encoded(g_base64_encode(reinterpret_cast<const guchar*>(rgba.data()), rgba.size()));
    return OrderedJson{{"width", width},
                       {"height", height},
                       {"alpha", gdk_pixbuf_get_has_alpha(icon) != FALSE},
                       {"rgba", encoded.get()}};
  }

  static OrderedJson describeWindow(GtkWindow* window, WebKitWebView* view) {
    OrderedJson info;
    info["title"] = gtk_window_get_title(window) != nullptr ? gtk_window_get_title(window) : "";
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    info["size"] = {{"width", width}, {"height", height}};
    info["content"] = {{"width", gtk_widget_get_allocated_width(GTK_WIDGET(view))},
                       {"height", gtk_widget_get_allocated_height(GTK_WIDGET(view))}};
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    info["scale"] = gdk_window_get_scale_factor(native);
    // What a window manager is told: the X11 size hints of the window.
    XSizeHints hints{};
    long supplied = 0;
    if (GDK_IS_X11_WINDOW(native) &&
        XGetWMNormalHints(GDK_WINDOW_XDISPLAY(native), GDK_WINDOW_XID(native), &hints, &supplied) != 0) {
      info["minimum"] = (hints.flags & PMinSize) != 0
                            ? OrderedJson{{"width", hints.min_width}, {"height", hints.min_height}}
                            : OrderedJson(nullptr);
      info["maximum"] = (hints.flags & PMaxSize) != 0
                            ? OrderedJson{{"width", hints.max_width}, {"height", hints.max_height}}
                            : OrderedJson(nullptr);
      info["programPosition"] = (hints.flags & (PPosition | USPosition)) != 0;
    }
    info["resizable"] = gtk_window_get_resizable(window) != FALSE;
    info["decorated"] = gtk_window_get_decorated(window) != FALSE;
    info["deletable"] = gtk_window_get_deletable(window) != FALSE;
    info["skipTaskbar"] = gtk_window_get_skip_taskbar_hint(window) != FALSE;
    info["acceptFocus"] = gtk_window_get_accept_focus(window) != FALSE;
    info["focusOnMap"] = gtk_window_get_focus_on_map(window) != FALSE;
    info["visible"] = gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
    info["maximized"] = gtk_window_is_maximized(window) != FALSE;
    GtkWindowPosition placement = GTK_WIN_POS_NONE;
    g_object_get(window, "window-position", &placement, nullptr);
    info["position"] = placement == GTK_WIN_POS_NONE ? "system" : "placed by the program";
    GdkPixbuf* icon = gtk_window_get_icon(window);
    info["icon"] = icon == nullptr ? OrderedJson(nullptr) : describeIcon(icon);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    info["developerTools"] = webkit_settings_get_enable_developer_extras(settings) != FALSE;
    info["mediaNeedsGesture"] = webkit_settings_get_media_playback_requires_user_gesture(settings) != FALSE;
    info["swipeNavigation"] = webkit_settings_get_enable_back_forward_navigation_gestures(settings) != FALSE;
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(view);
    info["ephemeral"] = webkit_website_data_manager_is_ephemeral(data) != FALSE;
    const gchar* dataFolder = webkit_website_data_manager_get_base_data_directory(data);
    const gchar* cacheFolder = webkit_website_data_manager_get_base_cache_directory(data);
    info["dataFolder"] = dataFolder != nullptr ? dataFolder : "";
    info["cacheFolder"] = cacheFolder != nullptr ? cacheFolder : "";
    return info;
  }

  static gboolean onTimeout(gpointer self) {
    auto* driver = static_cast<Driver*>(self);
    driver->timeout_ = 0;
    OrderedJson line;
    line["error"] = "timed out after " + std::to_string(driver->options_.timeoutSeconds) + " s";
    driver->resultLine_ = line.dump();
    driver->status_ = kTimeoutStatus;
    driver->finish();
    return G_SOURCE_REMOVE;
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    if (timeout_ != 0) g_source_remove(timeout_);
    timeout_ = 0;
    if (watchTimer_ != 0) g_source_remove(watchTimer_);
    watchTimer_ = 0;
    if (questionTimer_ != 0) g_source_remove(questionTimer_);
    questionTimer_ = 0;
    if (!windowInfo_.is_null()) printLine(OrderedJson{{"window", windowInfo_}}.dump());
    if (!options_.answers.empty()) printLine(OrderedJson{{"asked", asked_}}.dump());
    if (options_.findReport && window_ != nullptr) printLine(OrderedJson{{"find", findState()}}.dump());
    printLine(resultLine_);
    // Closing the last window ends the application's event loop.
    if (window_ == nullptr) return;
    if (!options_.close) {
      gtk_widget_destroy(GTK_WIDGET(window_));
      return;
    }
    g_signal_connect(window_, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<Driver*>(self)->window_ = nullptr; }),
                     this);
    gtk_window_close(window_);
    g_timeout_add(
        5000,
        [](gpointer self) -> gboolean {
          auto* driver = static_cast<Driver*>(self);
          if (driver->window_ != nullptr) {
            printLine(R"({"stillOpen": true})");
            gtk_widget_destroy(GTK_WIDGET(driver->window_));
          }
          return G_SOURCE_REMOVE;
        },
        this);
  }

  Options options_;
  std::string script_;
  ulmok::shell::App* app_ = nullptr;
  WebKitWebView* benchView_ = nullptr;
  int scriptsRun_ = 0;
  int loadsSeen_ = 0;
  GtkWindow* window_ = nullptr;
  guint timeout_ = 0;
  bool finished_ = false;
  int status_ = 0;
  std::string resultLine_ = R"({"error": "no result"})";
  OrderedJson windowInfo_;
  OrderedJson downloads_;
  int activeDownloads_ = 0;
  gint64 lastDownloadEvent_ = 0;
  guint watchTimer_ = 0;
  bool downloadsSettled_ = false;
  bool dialogShot_ = false;
  bool barShot_ = false;
  bool cancelledFromBar_ = false;
  WebKitWebView* settleView_ = nullptr;
  std::set<GtkWindow*> handled_;
  guint questionTimer_ = 0;
  OrderedJson asked_ = OrderedJson::array();
};

}  // namespace

int main(int argc, char** argv) {
  Options options = parseOptions(argc, argv);
  std::string script = readFile(options.scriptFile);
  const bool emptyStore = options.emptyAssetStore;

  ulmok::shell::Builder builder = ulmok::app::makeBuilder();
  ulmok::shell::ApplicationContext context = ulmok::app::buildContextOnThread();
  if (emptyStore) context.assets = ulmok::content::AssetStore(ulmok::content::AssetTable{});
  auto app = builder.build(std::move(context));
  if (!app) ulmok::fatal("error while running the application: " + app.error());

  Driver driver(std::move(options), std::move(script));
  driver.setApp(app->get());
  ulmok::shell::gtk::GtkBackend backend(driver.backendOptions());
  const int status = (*app)->run(backend);
  return driver.status() != 0 ? driver.status() : status;
}
