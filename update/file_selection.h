#pragma once
// The choice of the packaged files an update sends: those whose md5 on the
// controller differs from the install list's (or that have no md5 in the
// list), and of those the ones meant for the controller's product.

#include <string>
#include <vector>

#include "update/install_list.h"

// Asks the controller over the open link for the md5 of every listed file
// that has one, then applies the product filter; the result keeps list order.
// The query depends on installed_version_text and shell_query: with
// shell_query, "md5sum" through the remote shell; else, from firmware 2.9.16
// on, the controller program's own md5 command; before that no query at all.
// A controller that does not answer in time leaves the file chosen.
std::vector<install_files> select_files_to_install(const std::string& installed_version_text,
                                                   const std::string& product_tag,
                                                   std::vector<install_files> list,
                                                   bool shell_query);

// The second phase alone: the files whose product list admits the tag.
std::vector<install_files> keep_files_for_product(const std::vector<install_files>& list,
                                                  const std::string& product_tag);
