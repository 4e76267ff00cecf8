/*
 * Runs GTK's Save As dialog for save_file and remembers the last chosen path between calls.
 * gtk_save_dialog returns a closure sharing one last-saved path; each call runs a blocking dialog
 * whose start folder save_start_folder picks from that path, and stores the chosen path back. A
 * name typed without an extension gains the default one, with its own replace confirmation.
 */
#include "gtk_save_dialog.hpp"

#include <memory>
#include <string>

#include "gtk_file_filters.hpp"

namespace ovsm::platform {
namespace {

// Blocks in a nested main loop until answered; only Yes counts, so closing the question reads as
// No.
bool confirm_replacing(GtkWindow* parent, const std::string& path) {
  gchar* name = g_path_get_basename(path.c_str());
  GtkWidget* ask = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                          "“%s”已存在。要替换它吗？", name);
  g_free(name);
  const bool yes = gtk_dialog_run(GTK_DIALOG(ask)) == GTK_RESPONSE_YES;
  gtk_widget_destroy(ask);
  return yes;
}

// The dialog appends the default extension to a name typed without one; GTK
// confirmed only the name as typed, so a replaced file is confirmed here.
bool with_default_extension(GtkWindow* dialog, std::string& path, const std::string& extension) {
  gchar* base = g_path_get_basename(path.c_str());
  // Only the file name is tested, so a dot in a folder does not count: "report.v2" is kept,
  // "report" becomes "report.dxf" when the default extension is dxf.
  const bool has_dot = std::string(base).find('.') != std::string::npos;
  g_free(base);
  if (has_dot) return true;
  path += "." + extension;
  // When the user declines, false sends run_dialog back into its loop and the dialog shows again.
  return !g_file_test(path.c_str(), G_FILE_TEST_EXISTS) || confirm_replacing(dialog, path);
}

std::string start_folder(const std::string& last_saved_path) {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // A missing documents folder is passed as an empty string; save_start_folder chooses among the
  // three using the directory test.
  return save_start_folder(
      last_saved_path, documents ? documents : "", g_get_home_dir(),
      [](const std::string& f) { return g_file_test(f.c_str(), G_FILE_TEST_IS_DIR) != 0; });
}

SaveDialogAnswer run_dialog(GtkWindow* owner, const SaveDialogRequest& request,
                            const std::string& last_saved_path, const DialogResponder& responder) {
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(request.title.c_str(), owner, GTK_FILE_CHOOSER_ACTION_SAVE, "取消",
                                  GTK_RESPONSE_CANCEL, "保存", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, start_folder(last_saved_path).c_str());
  gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  // The default extension's filter matches any case and is selected, with an "all files" filter
  // beside it.
  GtkFileFilter* kind = file_filter(request.filter_label, {any_case_pattern(request.default_extension)});
  gtk_file_chooser_add_filter(chooser, kind);
  gtk_file_chooser_add_filter(chooser, file_filter(request.all_files_label, {"*"}));
  gtk_file_chooser_set_filter(chooser, kind);
  // The responder, if given, runs after folder, name and filters are set and before the dialog
  // runs.
  if (responder) responder(chooser);

  SaveDialogAnswer answer;
  // Loops until a usable path: a null filename or a declined replace reopens the dialog, while
  // Cancel or closing ends with the default-constructed answer.
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    if (!chosen) continue;
    std::string path = chosen;
    g_free(chosen);
    if (with_default_extension(GTK_WINDOW(dialog), path, request.default_extension)) {
      answer = {SaveDialogAnswer::Kind::Chosen, path, 0};
      break;
    }
  }
  gtk_widget_destroy(dialog);
  return answer;
}

}  // namespace

SaveDialog gtk_save_dialog(std::function<GtkWindow*()> owner, DialogResponder responder) {
  // Shared by every copy of the returned closure, so all copies remember the same last path.
  auto last_saved = std::make_shared<std::string>();
  return [owner = std::move(owner), responder = std::move(responder),
          last_saved](const SaveDialogRequest& request) {
    SaveDialogAnswer answer = run_dialog(owner ? owner() : nullptr, request, *last_saved, responder);
    // Only a chosen path is remembered; a cancel keeps the previous start folder.
    if (answer.kind == SaveDialogAnswer::Kind::Chosen) *last_saved = answer.path;
    return answer;
  };
}

}  // namespace ovsm::platform
