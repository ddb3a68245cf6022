/*
 * Derives the user-dictionary table name from the mode switches, testing the cases in order so
 * that the first match wins.
 */
#include "engine/constant/ze_config_delegate.h"

namespace zanvo {

std::string userdictTableName(const ZEConfigDelegate* config) {
  if (config == nullptr) return "";
  if (config->isCodeTableModeOn() && config->quanPin()) return config->codeTableName() + "Quanpin";
  // Code-table mode is off here, and disableDatabase has no say in full pinyin.
  if (config->quanPin()) return "Quanpin";
  if (config->disableDatabase() || config->isCodeTableModeOn()) {
    std::string prefix = config->isCodeTableModeOn() ? config->codeTableName() : "不使用主码表";
    return prefix + config->inputPlanName();
  }
  return config->inputPlanName();
}

}  // namespace zanvo
