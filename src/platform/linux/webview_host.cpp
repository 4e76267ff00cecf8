/*
 * Runs the GTK window holding one WebKit view and wires it to native code. run_webview_host
 * prepares the process, builds command bodies against a Host that outlives the application, and on
 * first activation creates the window: a web context serving the app's assets from its own scheme,
 * a content manager that injects the invoke script and receives its messages, and handlers for
 * navigation, permissions and file choosers. A page call passes handle_invoke's origin check, then
 * answer_invoke, then the dispatcher.
 */
#include "webview_host.hpp"

#include <openssl/rand.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "../../dispatcher.hpp"
#include "../../invoke_gate.hpp"
#include "../../navigation_policy.hpp"
#include "compositing_choice.hpp"
#include "gtk_open_dialog.hpp"
#include "wasm_inlining.hpp"

namespace ovsm::platform {
namespace {

// The message-handler name used both to register the handler and, through the injected script, to
// find it under window.webkit.messageHandlers.
constexpr const char* kInvokeHandler = "ovInvoke";
constexpr const char* kStartupFailure = "沃岚钣金 Windows 客户端启动失败";

// Lives on run_webview_host's stack for the whole run; its address is the data of every signal
// handler and the scheme handler, and create_window fills in window and view.
struct Host {
  const config::AppContext& context;
  const HostOptions& options;
  CommandBodies bodies;
  std::string origin{config::kOrigin};
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

std::uint64_t random_nonce() {
  std::uint64_t n = 0;
  // Without random bytes g_error ends the program, so no page is served with an unset nonce.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&n), sizeof n) != 1) g_error("no random bytes for a nonce");
  return n;
}

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* host = static_cast<Host*>(data);
  const auto& table = *host->context.assets;
  // A request through the scheme for another origin gets not-found, just as a missing asset does.
  if (!is_on_origin(webkit_uri_scheme_request_get_uri(request), host->origin))
    return finish_not_found(request);
  auto asset = config::lookup_asset(table, webkit_uri_scheme_request_get_path(request));
  if (!asset) return finish_not_found(request);

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers given, the page reads the type from them: without this line
  // the engine's WebAssembly reached the page untyped, its streaming compile
  // was refused and it was fetched and compiled a second time.
  soup_message_headers_replace(headers, "Content-Type", asset->content_type.c_str());
  // Only HTML is rewritten: serve_html_page gets the page, the configured policy, the table's
  // script hashes, this page's hashes and a nonce source, and the policy it returns goes out as a
  // header.
  if (asset->content_type == "text/html") {
    auto page = config::serve_html_page(std::move(asset->bytes), host->context.csp, table.script_hashes,
                                        config::page_hashes_of(table, asset->key), random_nonce);
    asset->bytes = std::move(page.text);
    soup_message_headers_append(headers, "Content-Security-Policy", page.policy.c_str());
  }
  // g_bytes_new copies the bytes, so the asset may go when this function returns; response, stream
  // and bytes are released once finish holds what it needs.
  GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Checks where a call comes from; the gate then checks the run's key, and only
// then does the dispatcher see it.
std::string handle_invoke(Host& host, const std::string& message) {
  // Null before any load, which refuses the call.
  const char* page_uri = webkit_web_view_get_uri(host.view);
  if (!page_uri || !is_on_origin(page_uri, host.origin))
    return answer_json(Outcome::error("invoke refused: the page is not on " + host.origin));
  return answer_invoke(message, host.context.invoke_key, host.bodies);
}

gboolean on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer data) {
  auto* host = static_cast<Host*>(data);
  std::string message;
  // A non-string message leaves the text empty, which answer_invoke refuses as invalid JSON.
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    message = text;
    g_free(text);
  }
  const std::string answer = handle_invoke(*host, message);
  JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
  // The reply resolves the page's postMessage promise with this text, which the injected script
  // parses.
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  return TRUE;
}

void open_in_system_browser(GtkWindow* window, const std::string& uri) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
    // A failed open is only logged; the navigation is ignored either way.
    g_warning("cannot open %s: %s", uri.c_str(), error->message);
    g_error_free(error);
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* host = static_cast<Host*>(data);
  // Responses keep WebKit's default handling; only navigation and new-window actions are judged
  // here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto verdict = navigation_verdict(uri, host->origin, host->options.extra_navigable_origins);
  // Allow loads in place only for a navigation action; an allowed new-window request falls through
  // and is ignored, so no second window opens.
  if (verdict == NavigationVerdict::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (verdict == NavigationVerdict::OpenExternally) {
    // HostOptions may supply its own opener; without one the system browser is asked.
    if (host->options.open_externally)
      host->options.open_externally(uri);
    else
      open_in_system_browser(host->window, uri);
  }
  webkit_policy_decision_ignore(decision);  // one window, one origin
  return TRUE;
}

// The page's file inputs open a dialog in the page's words, not WebKit's.
gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  // Returning TRUE stops WebKit's own chooser; the dialog answers the request later.
  open_dialog_for(request, static_cast<Host*>(data)->window);
  return TRUE;
}

gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // Every permission the page asks for is denied, and TRUE stops further handling.
  webkit_permission_request_deny(request);
  return TRUE;
}

WebKitWebContext* make_web_context(Host& host) {
  const auto& id = host.context.identity.identifier;
  // Data and cache sit under the app's identifier in the user's XDG data and cache folders, each
  // in a "webview" folder.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), "webview", nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), "webview", nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  // Strict TLS: a certificate the system does not trust fails the request.
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string scheme(config::kScheme);
  // The handler is given &host with no destroy notify, so host must outlive the context.
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), serve_asset, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  // Registering the scheme as secure and CORS-enabled lets the engine treat its pages like https
  // ones and lets them make CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return web;
}

WebKitUserContentManager* make_content_manager(Host& host) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The with-reply form lets each message resolve a promise the script awaits; the null world is
  // the page's default script world.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kInvokeHandler, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kInvokeHandler).c_str(),
                   G_CALLBACK(on_invoke), &host);
  // The script goes only into top frames on the shell's own origin, before the page's scripts run.
  const std::string allowed = host.origin + "/*";
  const gchar* allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      invoke_script(host.context.invoke_key, host.context.service_origin).c_str(),
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  return content;
}

// The rolled view repaints a small 2-D canvas every frame. WebKit's
// accelerated canvas sends each path through GL, and on a software GL (no
// GPU, a remote or virtual display) a frame of a few dozen paths took
// hundreds of milliseconds; on the CPU it takes a few.
void draw_canvas_on_cpu(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  // Looks the feature up by identifier among all features; a WebKit without it is left unchanged.
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "CanvasUsesAcceleratedDrawing") == 0)
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

// Without a GPU, WebKit's compositor runs on a software GL: rasterising and
// compositing there cost more than half again the CPU of painting the page
// into shared memory (a rolled view, all its threads counted). With a GPU the
// compositor stays.
void composite_only_with_a_gpu(WebKitWebView* view) {
  // Only ever turns acceleration off; otherwise the view keeps WebKit's default policy.
  if (compositing_off(this_gl_system()))
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// Overlay scrollbars show when the window opens under the pointer and then
// fade out frame by frame: the screen kept changing for seconds after the
// catalogue was drawn, with nothing moving. Classic ones stand still.
void keep_scrollbars_still() {
  g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
}

void create_window(GtkApplication* app, Host& host) {
  const auto& w = host.context.window;
  GtkWidget* window = gtk_application_window_new(app);
  // Set before anything else, so the window getter given to make_bodies returns it from now on.
  host.window = GTK_WINDOW(window);
  gtk_window_set_title(host.window, w.title.c_str());
  gtk_window_set_default_size(host.window, w.width, w.height);
  GdkGeometry minimum{};
  minimum.min_width = w.min_width;
  minimum.min_height = w.min_height;
  gtk_window_set_geometry_hints(host.window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  if (w.centred) gtk_window_set_position(host.window, GTK_WIN_POS_CENTER);

  WebKitWebContext* web = make_web_context(host);
  WebKitUserContentManager* content = make_content_manager(host);
  host.view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content, nullptr));
  draw_canvas_on_cpu(host.view);
  composite_only_with_a_gpu(host.view);
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(host.view, "permission-request", G_CALLBACK(deny_permission), &host);
  // extend may add its own handlers and content before the chooser handler is connected.
  if (host.options.extend) host.options.extend(content, host.view, app);
  // After a test build's own handlers, which only watch the chooser.
  g_signal_connect(host.view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), &host);
  // The view now holds the context and content manager, so the creation references are dropped.
  g_object_unref(web);
  g_object_unref(content);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host.view));
  // A start path from HostOptions wins; otherwise the configured start page is loaded, so
  // "index.html" gives the origin followed by "/index.html".
  const std::string start = host.options.start_path.empty() ? "/" + w.start_page : host.options.start_path;
  webkit_web_view_load_uri(host.view, (host.origin + start).c_str());
  gtk_widget_show_all(window);
  gtk_window_present(host.window);
}

// A second start reaches the running instance, which brings its window forward.
void on_activate(GtkApplication* app, gpointer data) {
  auto* host = static_cast<Host*>(data);
  // Only create_window sets window, so a later activation presents it instead of building a second
  // one.
  if (host->window) return gtk_window_present(host->window);
  create_window(app, *host);
}

}  // namespace

// Fills the page-side invoke script: the handler name, the run's key between single quotes as
// given, and the service origin as a JSON string. The script turns typed arrays into byte arrays
// for JSON, sends {key, cmd, args} with args defaulting to {}, and resolves with v or rejects with
// e from the answer.
std::string invoke_script(const std::string& invoke_key, const std::string& service_origin) {
  static const std::string kTemplate = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.@HANDLER@;
  if (!handler) return;
  var key = '@KEY@';
  function plain(_name, v) {
    if (ArrayBuffer.isView(v)) return Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength));
    if (v instanceof ArrayBuffer) return Array.from(new Uint8Array(v));
    return v;
  }
  function invoke(cmd, args) {
    var message;
    try {
      message = JSON.stringify({ key: key, cmd: String(cmd), args: args === undefined ? {} : args }, plain);
    } catch (e) {
      return Promise.reject(String(e && e.message || e));
    }
    return handler.postMessage(message).then(function (text) {
      var answer = JSON.parse(text);
      if (answer.ok) return answer.v;
      throw answer.e;
    });
  }
  Object.defineProperty(window, '__OVSM__', {
    value: Object.freeze({ core: Object.freeze({ invoke: invoke }), serviceOrigin: @ORIGIN@ }),
  });
  Object.defineProperty(window, '__OVSM_INTERNALS__', { value: Object.freeze({ invoke: invoke }) });
})();)JS";
  std::string script = kTemplate;
  // Each replace uses its placeholder's length: 9, 5 and 8 characters, and each placeholder
  // appears once in the template.
  script.replace(script.find("@HANDLER@"), 9, kInvokeHandler);
  script.replace(script.find("@KEY@"), 5, invoke_key);
  // dump gives a quoted, escaped string that reads as a JavaScript string literal.
  script.replace(script.find("@ORIGIN@"), 8, nlohmann::json(service_origin).dump());
  return script;
}

int run_webview_host(const config::AppContext& context, const HostOptions& options) {
  // Runs before GTK or WebKit start any thread or web process, so the environment change reaches
  // them all.
  set_wasm_inlining();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s: cannot open the display (DISPLAY is %s)\n", kStartupFailure,
                 g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "unset");
    return 101;
  }
  keep_scrollbars_still();
  Host host{context, options, {}};
  // The getter captures host by reference and reads host.window at call time, so it gives null
  // until activation creates the window.
  host.bodies = options.make_bodies([&host] { return host.window; });
  // The application identifier lets a second start reach the running instance, which on_activate
  // relies on.
  GtkApplication* app = gtk_application_new(context.identity.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &host);
  // Runs the main loop with no command-line arguments; host must stay alive until it returns,
  // since every handler points at it.
  const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  g_object_unref(app);
  return status;
}

}  // namespace ovsm::platform
