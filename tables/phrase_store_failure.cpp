#include "tables/phrase_store_failure.h"

namespace zanvo::tables {

PhraseFailureText phraseFailureText(PhraseStep step, const WriteResult& result) {
  PhraseFailureText text;
  switch (step) {
    case PhraseStep::import:
      text.message = "短语没有导入";
      text.informative = "文件中的短语都没有导入，原有的短语没有改变。\n";
      break;
    case PhraseStep::edit:
      text.message = "改动没有保存";
      text.informative = "这一行仍是原来的内容。\n";
      break;
    case PhraseStep::add:
      text.message = "新短语没有保存";
      text.informative = "这一行只在列表里，关闭窗口后就没有了。\n";
      break;
    case PhraseStep::remove:
      text.message = "短语没有删除";
      text.informative = "选中的短语都还在。\n";
      break;
  }
  if (result.diskFull) {
    text.informative +=
        "这台电脑的磁盘空间已满，自定义短语数据库无法写入。\n请删除一些不需要的文件，腾出磁盘空间后点“重试”。";
  } else {
    text.informative += "自定义短语数据库无法写入。\n请检查数据文件夹的权限和磁盘空间，然后点“重试”。\n详细信息：" +
                        result.error;
  }
  return text;
}

}  // namespace zanvo::tables
