// The document folder and its subfolders, made at start-up and whenever the
// settings program moves the folder.
#ifndef ZANVO_ZANVOMAC3_SHELL_DOCUMENT_FOLDERS_H_
#define ZANVO_ZANVOMAC3_SHELL_DOCUMENT_FOLDERS_H_

#include <array>
#include <string_view>

namespace zanvo {

class AppConfigManager;

namespace shell {

inline constexpr std::array<std::string_view, 6> kDocumentSubfolders = {
    "KeyMaps", "AssistCodes", "BootButtons", "data", "Extended", "KeySound"};

// Creates the document folder (userDocumentPath("")), then each subfolder,
// one level at a time: a missing parent is not created, and a failure (the
// folder exists, its parent is missing) only moves on to the next folder.
void prepareDocumentFolders(AppConfigManager& config);

}  // namespace shell
}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_SHELL_DOCUMENT_FOLDERS_H_
