/* The smallest window of the same kind as LumiVane's: a WebKitGTK view in an 800x600 GTK window with
 * the same drawing and GL settings, showing a one-line page. bench/window-floor measures it beside the
 * app to tell what the app itself adds.
 *   floor-window RENDER-NODE [script]
 * With "script" the page also runs one line of script that writes the time of day as the page's locale
 * formats it, with the app's script-engine setting: the least a page that shows a local time takes. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    g_set_prgname("floor");
    /* As the app does: software drawing over shared memory, no GL driver in this process. */
    g_setenv("GDK_GL", "disable", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", argc > 1 ? argv[1] : "/dev/null", FALSE);
    gboolean script = argc > 2 && g_str_equal(argv[2], "script");
    if (script)
        g_setenv("JSC_useJIT", "0", FALSE);
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, NULL));

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(
        WEBKIT_WEB_VIEW(view),
        script ? "<body style=\"background:#0b1220;color:#e6edf7\"><h1>Floor</h1>"
                 "<script>document.body.append(new Date().toLocaleTimeString())</script></body>"
               : "<body style=\"background:#0b1220;color:#e6edf7\"><h1>Floor</h1></body>",
        NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
