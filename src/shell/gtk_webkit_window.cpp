// The main window: GTK 3 with one WebKitGTK view that shows the embedded page from lumivane://app/ and
// answers the page's calls, POSTs to lumivane://app/invoke/<command>, from the command table.
// The commands run one at a time on a thread of their own (CallWorker); everything else, the replies
// to the page included, happens on the GTK main loop, so the window stays live while a command runs.
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "lib/app_config.hpp"
#include "shell/assets.hpp"
#include "shell/call.hpp"
#include "shell/call_worker.hpp"
#include "shell/render_node.hpp"
#include "shell/transports.hpp"

namespace lumivane::shell {

namespace {

constexpr const char* kScheme = "lumivane";
constexpr std::string_view kOrigin = "lumivane://app/";
constexpr int kMaxReloadsAfterCrash = 3;

struct Window {
    const Launch* launch = nullptr;
    std::unique_ptr<CallWorker> worker;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool view_handed_to_automation = false;
    int reloads_after_crash = 0;
};

std::string entry_uri() {
    return std::string(kOrigin) + std::string(config::kEntryPage);
}

void finish_with(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& type,
                 std::string body) {
    auto size = static_cast<gint64>(body.size());
    GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), body.size()), body.size());
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
}

// Serves lumivane://app/<path> from the embedded files.
void serve_asset(WebKitURISchemeRequest* request) {
    const Asset* asset = find_asset(webkit_uri_scheme_request_get_path(request));
    if (asset == nullptr) {
        finish_with(request, 404, "Not Found", "text/plain", "not found\n");
        return;
    }
    auto bytes = decompress(*asset);
    if (!bytes) {
        finish_with(request, 500, "Internal Server Error", "text/plain", "the embedded file is damaged\n");
        return;
    }
    finish_with(request, 200, "OK", std::string(asset->content_type), std::move(*bytes));
}

enum class BodyProblem { too_large, unreadable };

// The call's argument text (empty when the request has no body).
std::expected<std::string, BodyProblem> read_body(WebKitURISchemeRequest* request) {
    g_autoptr(GInputStream) body = webkit_uri_scheme_request_get_http_body(request);
    std::string text;
    if (body == nullptr)
        return text;
    char chunk[16 * 1024];
    for (;;) {
        gsize got = 0;
        if (!g_input_stream_read_all(body, chunk, sizeof chunk, &got, nullptr, nullptr))
            return std::unexpected(BodyProblem::unreadable);
        if (text.size() + got > kMaxRequestBody)
            return std::unexpected(BodyProblem::too_large);
        text.append(chunk, got);
        if (got < sizeof chunk)
            return text;
    }
}

struct Delivery {
    WebKitURISchemeRequest* request; // a reference of its own, let go once answered
    Reply answer;
};

// On the main loop: answers the page's request with the call's answer, in browser mode's form.
gboolean deliver(gpointer data) {
    std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    finish_with(delivery->request, 200, "OK", "application/json", answer_text(delivery->answer));
    g_object_unref(delivery->request);
    return G_SOURCE_REMOVE;
}

// A call from the page: POST lumivane://app/invoke/<command>, the argument object as its body, marked
// as a call by its header. The command runs on the worker; the answer goes back on the main loop. The
// page reaches the commands the way it does in browser mode, and this process needs no script engine
// of its own to read or answer it.
void serve_call(Window& self, WebKitURISchemeRequest* request, std::string_view path) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method == nullptr || std::string_view(method) != "POST") {
        finish_with(request, 405, "Method Not Allowed", "text/plain", "a call is a POST\n");
        return;
    }
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* marked = headers != nullptr ? soup_message_headers_get_one(headers, kCallHeader) : nullptr;
    if (marked == nullptr || std::string_view(marked) != "1") {
        finish_with(request, 403, "Forbidden", "text/plain",
                    std::string("a call needs ") + kCallHeader + ": 1\n");
        return;
    }
    auto body = read_body(request);
    if (!body && body.error() == BodyProblem::too_large) {
        finish_with(request, 413, "Content Too Large", "text/plain",
                    "the request body is larger than " + std::to_string(kMaxRequestBody) + " bytes\n");
        return;
    }
    if (!body) {
        finish_with(request, 400, "Bad Request", "text/plain", "the request body could not be read\n");
        return;
    }
    g_object_ref(request);
    // An answer still on its way when the loop has ended is never delivered.
    self.worker->submit(command_name(path), payload_from_text(*body), [request](Reply answer) {
        g_main_context_invoke(nullptr, deliver, new Delivery{request, std::move(answer)});
    });
}

// Everything under lumivane://app/: the calls, and the embedded files.
void serve(WebKitURISchemeRequest* request, gpointer data) {
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (!uri.starts_with(kOrigin)) {
        finish_with(request, 404, "Not Found", "text/plain", "not found\n");
        return;
    }
    if (path.starts_with(kInvokePrefix)) {
        serve_call(*static_cast<Window*>(data), request, path);
        return;
    }
    serve_asset(request);
}

// The view shows our page only: a script reached from anywhere else could call the commands.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri.starts_with(kOrigin) || uri == "about:blank")
        return FALSE;
    std::fprintf(stderr, "lumivane: not opening %.*s\n", static_cast<int>(uri.size()), uri.data());
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& self = *static_cast<Window*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
    if (self.reloads_after_crash >= kMaxReloadsAfterCrash) {
        std::fprintf(stderr, "lumivane: the page's process %s again; not reloading\n", why);
        return;
    }
    ++self.reloads_after_crash;
    std::fprintf(stderr, "lumivane: the page's process %s; reloading the page\n", why);
    webkit_web_view_load_uri(view, entry_uri().c_str());
}

// WebDriver asks for the view to drive; ours is the only one there is.
WebKitWebView* on_automation_wants_view(WebKitAutomationSession*, gpointer data) {
    auto& self = *static_cast<Window*>(data);
    if (self.view_handed_to_automation)
        return nullptr;
    self.view_handed_to_automation = true;
    return self.view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(config::kProductName).c_str());
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_wants_view), data);
}

WebKitWebContext* make_context(bool automation, Window& self) {
    // Local storage lives under the user's data folder and survives restarts.
    g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), "lumivane", nullptr);
    g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), "lumivane", nullptr);
    g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    // One local page: no need for the memory a browser's caches take.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, kScheme, serve, &self, nullptr);
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &self);
    }
    return context;
}

WebKitWebView* make_view(WebKitWebContext* context, bool automation, Window& self) {
    g_autoptr(WebKitSettings) settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The page plays no media and draws no 3-D.
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);

    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                     "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &self);
    return view;
}

std::string display_problem() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0'))
        return "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return std::string("cannot open the display ") + (x11 != nullptr && *x11 != '\0' ? x11 : wayland);
}

} // namespace

bool run_window(const Launch& launch, std::string& failure) {
    g_set_prgname(std::string(config::kProductName).c_str());
    g_set_application_name(std::string(config::kProductName).c_str());
    // One local page drawn in software: GDK need not set up GL to pick its visuals, and frames can
    // come over shared memory instead of WebKit's DMA-BUF path. Both save memory in this process
    // (measured with bench/window-first-paint). A value the user set is kept.
    g_setenv("GDK_GL", "disable", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // And no GL driver in this process at all: WebKit would start one only to learn which render node
    // to give the page's process (see render_node.hpp).
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", web_render_device().c_str(), FALSE);
    // The page's script is small and mostly runs once; JavaScriptCore's compiling tiers would hold
    // about 7 MiB in the page's process for it (bench/window-floor), while the interpreter keeps a
    // reload of a few thousand processes and a search within a few frames
    // (bench/processes-2000). The page's process inherits this setting.
    g_setenv("JSC_useJIT", "0", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) {
        failure = display_problem();
        return false;
    }
    // The page is dark, and so must be the parts GTK draws for it: the open list of a <select> is a
    // GTK menu, which in the light theme puts white-on-light-blue under the pointer.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    bool automation = launch.mode == Mode::automation;
    Window self;
    self.launch = &launch;
    self.worker = std::make_unique<CallWorker>(launch);
    g_autoptr(WebKitWebContext) context = make_context(automation, self);
    self.view = make_view(context, automation, self);

    self.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(self.window), std::string(config::kWindowTitle).c_str());
    gtk_window_set_role(GTK_WINDOW(self.window), std::string(config::kWindowLabel).c_str());
    gtk_window_set_default_size(GTK_WINDOW(self.window), static_cast<int>(config::kWindowWidth),
                                static_cast<int>(config::kWindowHeight));
    gtk_window_set_resizable(GTK_WINDOW(self.window), config::kWindowResizable);
    gtk_container_add(GTK_CONTAINER(self.window), GTK_WIDGET(self.view));
    g_signal_connect(self.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // window.close() and WebDriver's close-window ask the view to close: that closes the app.
    g_signal_connect_swapped(self.view, "close", G_CALLBACK(gtk_widget_destroy), self.window);

    webkit_web_view_load_uri(self.view, entry_uri().c_str());
    gtk_widget_show_all(self.window);
    gtk_widget_grab_focus(GTK_WIDGET(self.view));
    gtk_main();
    return true;
}

} // namespace lumivane::shell
