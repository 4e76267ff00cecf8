// The real shell with a test asset table, for tests under Xvfb. It adds what a
// test needs and the program never has: a report channel from the page, a
// second origin to prove that calls from elsewhere are refused, a recorder of
// links sent to the system browser, a scripted answer to the Save As dialog and
// to the page's file chooser, and clicks that count as the user's.
//
//   shell_test_host <start path> [--save-into DIR | --save-cancel] [--timeout SECONDS]
//                   [--inject SCRIPT_FILE] [--choose-file PATH]...
//                   [--service-origin https://HOST:PORT [--trust-certificate PEM]]
//
// --inject runs a script at document start in every page, outside the page's
// policy, so a test can drive the program's own page and report from it.
// --service-origin points the page, its policy and the bridge at a local stand-in
// of the web service; --trust-certificate trusts that one certificate for that
// host only (every other certificate still fails as in the program).
// --choose-file answers the next file chooser the page opens (GTK's own dialog,
// as WebKit shows it) with that file, in the order given; a chooser with none
// left is cancelled. A page script that posts a script to ovTestGesture has it
// run as if the user had acted (a file input opens its chooser only then).
//
// Prints one JSON object: the pages' reports, the links sent out, whether it timed out,
// how often it asked before replacing a file, how often a second start reached it,
// the files chosen in the page's file choosers and what those choosers showed.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/webview_host.hpp"
#include "shell.hpp"

namespace {

using nlohmann::json;

constexpr const char* kOtherOrigin = "ovsmtest://other";

struct TestRun {
  json reports = json::array();
  json external = json::array();
  std::string save_into;
  bool save_cancel = false;
  int timeout_seconds = 60;
  bool timed_out = false;
  int confirmations = 0;  // questions before replacing a file
  int activations = 0;    // starts that reached this running instance
  GApplication* app = nullptr;
  std::string invoke_key;
  std::string injected_script;
  std::string service_origin;
  std::string service_host;
  std::string certificate_file;
  std::vector<std::string> files_to_choose;
  json chosen = json::array();   // what each file chooser was answered ("" for cancelled)
  json dialogs = json::array();  // what each file chooser showed: title, buttons, filters
  GtkFileChooserDialog* described = nullptr;
  WebKitWebView* view = nullptr;
};

// "https://host[:port]" and nothing more; answers the host, or "" when it is not such an origin.
std::string host_of_https_origin(const std::string& origin) {
  GUri* uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return "";
  const char* host = g_uri_get_host(uri);
  const bool plain = g_strcmp0(g_uri_get_scheme(uri), "https") == 0 && host && *host &&
                     !g_uri_get_userinfo(uri) && *g_uri_get_path(uri) == '\0' && !g_uri_get_query(uri) &&
                     !g_uri_get_fragment(uri);
  std::string answer = plain ? host : "";
  g_uri_unref(uri);
  return answer;
}

// The stand-in's own certificate, for its host only.
bool trust_certificate(const TestRun& run, WebKitWebContext* web) {
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(run.certificate_file.c_str(), &error);
  if (!certificate) {
    std::fprintf(stderr, "cannot read the certificate %s: %s\n", run.certificate_file.c_str(),
                 error->message);
    g_error_free(error);
    return false;
  }
  webkit_web_context_allow_tls_certificate_for_host(web, certificate, run.service_host.c_str());
  g_object_unref(certificate);
  return true;
}

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A page of another origin that knows the run's key and still must be refused.
void serve_other_origin(WebKitURISchemeRequest* request, gpointer data) {
  auto* run = static_cast<TestRun*>(data);
  const std::string html = R"(<!doctype html><meta charset="utf-8"><script>
const post = (m) => window.webkit.messageHandlers.ovInvoke.postMessage(m);
const report = (r) => window.webkit.messageHandlers.ovTestReport.postMessage(JSON.stringify(r));
post(JSON.stringify({ key: ')" +
                           run->invoke_key + R"(', cmd: 'secure_get', args: { key: 'a b' } }))
  .then((text) => report({ page: 'other-origin', answer: JSON.parse(text), hasBridge: 'OVDesktop' in window,
                           hasInvoke: '__OVSM__' in window, done: true }),
        (e) => report({ page: 'other-origin', failed: String(e), done: true }));
</script>)";
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(html.c_str()), html.size(), g_free);
  webkit_uri_scheme_request_finish(request, stream, html.size(), "text/html");
  g_object_unref(stream);
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* run = static_cast<TestRun*>(data);
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  json report = json::parse(text, nullptr, false);
  g_free(text);
  run->reports.push_back(report);
  if (report.is_object() && report.value("done", false)) g_application_quit(run->app);
}

// GTK's own question before replacing a file: the test answers "replace".
gboolean confirm_replacing(gpointer data) {
  auto* run = static_cast<TestRun*>(data);
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* w = toplevels; w; w = w->next) {
    if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
    ++run->confirmations;
    gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_ACCEPT);
  }
  g_list_free(toplevels);
  return G_SOURCE_CONTINUE;
}

// Answers the dialog as a user would: keeps the suggested name, picks the
// folder and presses the dialog's save button (or cancels).
void script_dialog(TestRun& run, GtkFileChooser* dialog) {
  struct Step {
    TestRun* run;
    GtkFileChooser* dialog;
  };
  g_timeout_add(
      400,
      [](gpointer p) -> gboolean {
        auto* step = static_cast<Step*>(p);
        if (step->run->save_cancel) {
          gtk_dialog_response(GTK_DIALOG(step->dialog), GTK_RESPONSE_CANCEL);
        } else {
          gchar* name = gtk_file_chooser_get_current_name(step->dialog);
          gtk_file_chooser_set_current_folder(step->dialog, step->run->save_into.c_str());
          gtk_file_chooser_set_current_name(step->dialog, name);
          g_free(name);
          g_timeout_add(300, confirm_replacing, step->run);
          g_timeout_add(
              400,
              [](gpointer d) -> gboolean {
                GtkWidget* save = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
                gtk_button_clicked(GTK_BUTTON(save));
                return G_SOURCE_REMOVE;
              },
              step->dialog);
        }
        delete step;
        return G_SOURCE_REMOVE;
      },
      new Step{&run, dialog});
}

// The visible GTK file chooser WebKit opened for the page, if any.
GtkFileChooserDialog* open_file_chooser() {
  GtkFileChooserDialog* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* w = toplevels; w && !found; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_FILE_CHOOSER_DIALOG(w->data);
  }
  g_list_free(toplevels);
  return found;
}

void press_response(GtkDialog* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
  if (button)
    gtk_button_clicked(GTK_BUTTON(button));
  else
    gtk_dialog_response(dialog, response);
}

std::string button_label(GtkDialog* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
  const gchar* label = button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
  return label ? label : "";
}

// What the user reads in the chooser.
json looks_of(GtkFileChooserDialog* dialog) {
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  json filters = json::array();
  GSList* list = gtk_file_chooser_list_filters(chooser);
  for (GSList* f = list; f; f = f->next) {
    const gchar* name = gtk_file_filter_get_name(GTK_FILE_FILTER(f->data));
    filters.push_back(name ? name : "");
  }
  g_slist_free(list);
  GtkFileFilter* current = gtk_file_chooser_get_filter(chooser);
  const gchar* current_name = current ? gtk_file_filter_get_name(current) : nullptr;
  const gchar* title = gtk_window_get_title(GTK_WINDOW(dialog));
  return {{"title", title ? title : ""},
          {"open", button_label(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT)},
          {"cancel", button_label(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL)},
          {"filters", filters},
          {"filter", current_name ? current_name : ""}};
}

// Picks the next queued file in the chooser as a user would (its folder, then the
// file) and presses the dialog's open button once the chooser holds it.
gboolean answer_file_chooser(gpointer data) {
  auto* run = static_cast<TestRun*>(data);
  GtkFileChooserDialog* dialog = open_file_chooser();
  if (!dialog) return G_SOURCE_CONTINUE;
  if (dialog != run->described) {
    run->described = dialog;
    run->dialogs.push_back(looks_of(dialog));
  }
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  if (run->files_to_choose.empty()) {
    run->chosen.push_back("");
    press_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    run->described = nullptr;
    return G_SOURCE_REMOVE;
  }
  const std::string& want = run->files_to_choose.front();
  gchar* now = gtk_file_chooser_get_filename(chooser);
  const bool holds = now && want == now;
  g_free(now);
  if (!holds) {
    // The folder loads in the background: select again until the chooser holds the file.
    gtk_file_chooser_select_filename(chooser, want.c_str());
    return G_SOURCE_CONTINUE;
  }
  run->chosen.push_back(want);
  run->files_to_choose.erase(run->files_to_choose.begin());
  press_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  run->described = nullptr;
  return G_SOURCE_REMOVE;
}

// Lets the shell show its chooser and answers it once it is on the screen.
gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer data) {
  g_timeout_add(200, answer_file_chooser, data);
  return FALSE;
}

// Runs the posted script from outside the page, as the user's own action.
void on_gesture(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* run = static_cast<TestRun*>(data);
  gchar* script = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  webkit_web_view_evaluate_javascript(run->view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_free(script);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(
        "usage: shell_test_host <start path> [--save-into DIR | --save-cancel] [--timeout S] [--inject F]\n"
        "       [--choose-file PATH]...\n"
        "       [--service-origin https://HOST:PORT [--trust-certificate PEM]]\n",
        stderr);
    return 2;
  }
  TestRun run;
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--save-into" && i + 1 < argc)
      run.save_into = argv[++i];
    else if (flag == "--save-cancel")
      run.save_cancel = true;
    else if (flag == "--timeout" && i + 1 < argc)
      run.timeout_seconds = std::stoi(argv[++i]);
    else if (flag == "--inject" && i + 1 < argc)
      run.injected_script = read_whole_file(argv[++i]);
    else if (flag == "--choose-file" && i + 1 < argc)
      run.files_to_choose.emplace_back(argv[++i]);
    else if (flag == "--service-origin" && i + 1 < argc)
      run.service_origin = argv[++i];
    else if (flag == "--trust-certificate" && i + 1 < argc)
      run.certificate_file = argv[++i];
  }
  if (!run.service_origin.empty()) {
    run.service_host = host_of_https_origin(run.service_origin);
    if (run.service_host.empty()) {
      std::fprintf(stderr, "--service-origin needs https://host[:port], not %s\n",
                   run.service_origin.c_str());
      return 2;
    }
  }
  if (!run.certificate_file.empty() && run.service_host.empty()) {
    std::fputs("--trust-certificate needs --service-origin\n", stderr);
    return 2;
  }

  auto context = ovsm::build_context_on_startup_thread();
  if (!context) return 101;
  run.invoke_key = context->invoke_key;
  if (!run.service_origin.empty()) ovsm::config::use_service_origin(*context, run.service_origin);

  ovsm::platform::HostOptions options;
  options.start_path = argv[1];
  options.extra_navigable_origins = {kOtherOrigin};
  options.open_externally = [&run](const std::string& uri) { run.external.push_back(uri); };
  const std::string app_id = context->identity.identifier;
  options.make_bodies = [&run, app_id](std::function<GtkWindow*()> window) {
    ovsm::platform::DialogResponder responder;
    if (!run.save_into.empty() || run.save_cancel)
      responder = [&run](GtkFileChooser* dialog) { script_dialog(run, dialog); };
    return ovsm::linux_command_bodies(app_id, std::move(window), responder);
  };
  options.extend = [&run](WebKitUserContentManager* content, WebKitWebView* view, GtkApplication* app) {
    run.app = G_APPLICATION(app);
    run.view = view;
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), &run);
    g_signal_connect(app, "activate",
                     G_CALLBACK(+[](GApplication*, gpointer r) { ++static_cast<TestRun*>(r)->activations; }),
                     &run);
    WebKitWebContext* web = webkit_web_view_get_context(view);
    webkit_web_context_register_uri_scheme(web, "ovsmtest", serve_other_origin, &run, nullptr);
    if (!run.certificate_file.empty() && !trust_certificate(run, web)) std::exit(2);
    webkit_user_content_manager_register_script_message_handler(content, "ovTestReport");
    if (!run.injected_script.empty()) {
      WebKitUserScript* script =
          webkit_user_script_new(run.injected_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
    g_signal_connect(content, "script-message-received::ovTestReport", G_CALLBACK(on_report), &run);
    webkit_user_content_manager_register_script_message_handler(content, "ovTestGesture");
    g_signal_connect(content, "script-message-received::ovTestGesture", G_CALLBACK(on_gesture), &run);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    // A driver's click carries no user gesture; let a link to a new window go
    // to the navigation policy as a user's click does.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    g_timeout_add_seconds(
        run.timeout_seconds,
        [](gpointer p) -> gboolean {
          auto* r = static_cast<TestRun*>(p);
          r->timed_out = true;
          g_application_quit(r->app);
          return G_SOURCE_REMOVE;
        },
        &run);
  };
  const int status = ovsm::platform::run_webview_host(*context, options);
  std::cout << json{{"reports", run.reports},         {"external", run.external},
                    {"timedOut", run.timed_out},      {"confirmations", run.confirmations},
                    {"activations", run.activations}, {"chosen", run.chosen},
                    {"dialogs", run.dialogs}}
                   .dump()
            << std::endl;
  return status;
}
