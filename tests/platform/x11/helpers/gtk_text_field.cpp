// A GTK window with one text view, for typing tests: it takes the focus, and after every
// line feed writes the whole text to the file named by its first argument (replaced
// atomically, so a reader never sees half of it). The second argument is its title; it
// quits once the text holds as many line feeds as its third argument says. A fourth
// argument makes it a slow window: it spends that many milliseconds on every key press.

#include <gtk/gtk.h>

#include <cstdlib>

namespace {

const char* output_path = nullptr;
long lines_to_quit_after = 1;
long lines_written = 0;
long milliseconds_per_key = 0;

gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer) {
    g_usleep(static_cast<gulong>(milliseconds_per_key) * 1000);
    return FALSE;  // the view goes on to handle it
}

void write_text(GtkTextBuffer* buffer, gpointer) {
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    long lines = 0;
    for (const gchar* at = text; *at != '\0'; ++at) lines += *at == '\n';
    if (lines != lines_written) {
        g_file_set_contents(output_path, text, -1, nullptr);
        lines_written = lines;
    }
    g_free(text);
    if (lines >= lines_to_quit_after) gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    output_path = argv[1];
    lines_to_quit_after = std::atol(argv[3]);
    if (argc > 4) milliseconds_per_key = std::atol(argv[4]);
    // The plain input method of GTK itself: no input-method daemon between keys and text.
    g_setenv("GTK_IM_MODULE", "gtk-im-context-simple", TRUE);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[2]);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget* view = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed",
                     G_CALLBACK(write_text), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (milliseconds_per_key > 0) {
        g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    }
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
    gtk_window_present(GTK_WINDOW(window));
    gtk_main();
    return 0;
}
