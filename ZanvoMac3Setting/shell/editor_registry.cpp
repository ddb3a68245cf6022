/*
 * Keeps a map from identifier to factory and turns a lookup into a dialog. present() goes through
 * make(), so both return null for an unknown identifier or a missing parent, and a factory must be
 * added before its identifier is asked for.
 */
#include "ZanvoMac3Setting/shell/editor_registry.h"

#include <cstdio>

#include <QDialog>
#include <QWidget>

namespace zanvo::setting {

void EditorRegistry::add(std::string_view identifier, Factory factory) {
  factories_[std::string(identifier)] = std::move(factory);
}

bool EditorRegistry::has(std::string_view identifier) const { return factories_.find(identifier) != factories_.end(); }

std::vector<std::string> EditorRegistry::identifiers() const {
  std::vector<std::string> out;
  for (const auto& [id, factory] : factories_) out.push_back(id);
  return out;
}

QDialog* EditorRegistry::make(std::string_view identifier, SettingContext& context, QWidget* parent) const {
  auto it = factories_.find(identifier);
  if (it == factories_.end()) {
    std::fprintf(stderr, "no sheet registered as %.*s\n", static_cast<int>(identifier.size()), identifier.data());
    return nullptr;
  }
  if (!parent) return nullptr;
  return it->second(context, parent->window());
}

QDialog* EditorRegistry::present(std::string_view identifier, SettingContext& context, QWidget* presenter) const {
  QDialog* sheet = make(identifier, context, presenter);
  if (!sheet) return nullptr;
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  // open() returns at once, so the caller gets a sheet still on screen; the pointer dangles after
  // the close, since WA_DeleteOnClose deletes the dialog.
  sheet->open();
  return sheet;
}

}  // namespace zanvo::setting
