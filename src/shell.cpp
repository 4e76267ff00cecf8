/*
 * Starts the Linux shell by building the application context on its own thread with an 8 MiB
 * stack, waiting for it, and then passing the context and a factory for the command bodies to the
 * web view host, exiting with the host's status. The start-up thread and the caller share only a
 * ContextSlot on the caller's stack, and the caller reads it only after pthread_join returns. Both
 * the context building and the host run are reached only through start_shell, in that order.
 */
#include "shell.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "keyring_commands.hpp"
#include "platform/linux/webview_host.hpp"

namespace ovsm {
namespace {

// 0x800000 bytes is 8 MiB, the size the error message below names.
constexpr size_t kContextThreadStack = 0x800000;
constexpr int kStartupFailureExit = 101;

// The thread writes this slot, and the caller reads it only after the join; an empty context means
// the build threw, and failure then holds the reason.
struct ContextSlot {
  std::optional<config::AppContext> context;
  // This default remains when the build throws something that is not a std::exception.
  std::string failure = "unknown failure";
};

// Only builds the context; a failure ends the thread with its reason.
void* context_creation_thread_body(void* data) {
  auto* slot = static_cast<ContextSlot*>(data);
  try {
    slot->context = config::build_app_context();
  } catch (const std::exception& e) {
    slot->failure = e.what();
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

// Any failure to set up or start the thread exits at once with status 101. A failed build instead
// prints its reason and returns nothing.
std::optional<config::AppContext> build_context_on_startup_thread() {
  ContextSlot slot;
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0 ||
      pthread_attr_setstacksize(&attributes, kContextThreadStack) != 0 ||
      pthread_create(&thread, &attributes, context_creation_thread_body, &slot) != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::exit(kStartupFailureExit);
  }
  pthread_attr_destroy(&attributes);
  pthread_setname_np(thread, "app-context");
  // The join must come before the slot is read, because the slot lives in this frame and the
  // thread writes into it.
  pthread_join(thread, nullptr);
  if (!slot.context)
    std::fprintf(stderr, "the application context failed during creation: %s\n", slot.failure.c_str());
  return std::move(slot.context);
}

CommandBodies linux_command_bodies(const std::string& app_id, std::function<GtkWindow*()> window,
                                   platform::DialogResponder responder) {
  CommandBodies bodies = keyring_command_bodies(app_id);
  const SaveDialog dialog = platform::gtk_save_dialog(std::move(window), std::move(responder));
  // The dialog is captured by value so the body stays usable after this function returns; the mime
  // argument is ignored here.
  bodies.save_file = [dialog](const std::string& name, const Bytes& bytes, const std::string&) {
    return save_file_with_dialog(name, bytes, dialog);
  };
  return bodies;
}

void start_shell() {
  auto context = build_context_on_startup_thread();
  // The failure reason has already been printed by the builder.
  if (!context) std::exit(kStartupFailureExit);
  platform::HostOptions options;
  const std::string app_id = context->identity.identifier;
  // Only the identifier string is captured, not the context, and the dialog responder keeps its
  // default.
  options.make_bodies = [app_id](std::function<GtkWindow*()> window) {
    return linux_command_bodies(app_id, std::move(window));
  };
  std::exit(platform::run_webview_host(*context, options));
}

}  // namespace ovsm
