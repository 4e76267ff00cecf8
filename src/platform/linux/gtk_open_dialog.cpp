/*
 * Shows a GTK open dialog for WebKit's file-chooser request. The request's MIME list goes through
 * open_dialog_words, whose words build the dialog and its filters. open_dialog_for takes an extra
 * reference on the request and returns at once; on_response, run later from the main loop, selects
 * files or cancels, then drops that reference and destroys the dialog.
 */
#include "gtk_open_dialog.hpp"

#include <string>
#include <vector>

#include "../../open_dialog_words.hpp"
#include "gtk_file_filters.hpp"

namespace ovsm::platform {
namespace {

// The accept types come as a null-terminated array that may itself be null, which gives an empty
// list.
std::vector<std::string> accept_list(WebKitFileChooserRequest* request) {
  std::vector<std::string> accept;
  if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request))
    for (; *types; ++types) accept.emplace_back(*types);
  return accept;
}

// Our own filter comes first; WebKit's filter is used only when the accept list gave no extension.
// Whichever exists is added before "all files" and then selected, so the dialog opens filtered.
void add_filters(GtkFileChooser* chooser, WebKitFileChooserRequest* request, const OpenDialogWords& words) {
  GtkFileFilter* kind = nullptr;
  if (!words.extensions.empty()) {
    std::vector<std::string> patterns;
    for (const auto& extension : words.extensions) patterns.push_back(any_case_pattern(extension));
    kind = file_filter(words.filter_label, patterns);
  } else if (GtkFileFilter* theirs = webkit_file_chooser_request_get_mime_types_filter(request)) {
    // A kind we have no words for: WebKit's own filter, under a name of ours.
    kind = GTK_FILE_FILTER(g_object_ref(theirs));
    gtk_file_filter_set_name(kind, "可打开的文件");
  }
  if (kind) gtk_file_chooser_add_filter(chooser, kind);
  gtk_file_chooser_add_filter(chooser, file_filter(words.all_files_label, {"*"}));
  if (kind) gtk_file_chooser_set_filter(chooser, kind);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  // Any response but Accept, closing the window included, gives no files and cancels the request.
  GSList* chosen =
      response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (chosen) {
    std::vector<const gchar*> files;
    for (GSList* f = chosen; f; f = f->next) files.push_back(static_cast<const gchar*>(f->data));
    // select_files reads the array up to this null.
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, files.data());
    // The names are freed only after WebKit has taken the list, since files points into them.
    g_slist_free_full(chosen, g_free);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  // Drops the reference taken when the handler was connected; the request has been answered by now
  // on both paths.
  g_object_unref(request);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void open_dialog_for(WebKitFileChooserRequest* request, GtkWindow* owner) {
  const OpenDialogWords words = open_dialog_words(accept_list(request));
  GtkWidget* dialog = gtk_file_chooser_dialog_new(words.title.c_str(), owner, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                  words.cancel.c_str(), GTK_RESPONSE_CANCEL,
                                                  words.open.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, webkit_file_chooser_request_get_select_multiple(request));
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // Falls back to the home folder when there is no documents folder or it is not a directory.
  const char* start = documents && g_file_test(documents, G_FILE_TEST_IS_DIR) ? documents : g_get_home_dir();
  gtk_file_chooser_set_current_folder(chooser, start);
  add_filters(chooser, request, words);
  // The extra reference keeps the request alive until on_response runs and releases it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), g_object_ref(request));
  gtk_widget_show(dialog);
}

}  // namespace ovsm::platform
