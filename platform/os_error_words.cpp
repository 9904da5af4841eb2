// SPDX-License-Identifier: MIT
#include "platform/os_error_words.h"

#include <cerrno>
#include <string_view>

namespace marvanel::platform {
namespace {

// Scanned in order, with the first match winning; EACCES and EPERM share the same words, as do
// different codes that mean a file is in use.
constexpr struct {
    int code;
    std::string_view words;
} os_errors[] = {
    {ENOENT, "文件或文件夹不存在"}, {EACCES, "没有权限"},      {EPERM, "没有权限"},
    {ENOSPC, "磁盘已满"},           {EDQUOT, "超出磁盘配额"},  {EROFS, "只读文件系统"},
    {EISDIR, "这是一个文件夹"},     {ENOTDIR, "路径中有一项不是文件夹"},
    {EIO, "读写出错"},              {ENAMETOOLONG, "路径太长"}, {EPIPE, "读取的一方已关闭"},
    {EFBIG, "文件太大"},            {EBUSY, "正被占用"},       {EEXIST, "已有同名文件"},
    {EINVAL, "不是普通文件"},       {EMFILE, "打开的文件太多"}, {ENOMEM, "内存不足"},
    {ELOOP, "符号链接太多"},        {ETXTBSY, "文件正被使用"},
};

}  // namespace

std::string chinese_error_words(int code) {
    for (const auto& known : os_errors) {
        if (known.code == code) return std::string(known.words);
    }
    // An unlisted code gives the fixed prefix and the code in decimal, with the minus sign kept
    // for a negative value.
    return "系统错误 " + std::to_string(code);
}

}  // namespace marvanel::platform
