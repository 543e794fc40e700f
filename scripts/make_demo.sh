#!/usr/bin/env bash
# Lays out a try-out of a whole update in FOLDER (made afresh):
#   FOLDER/data.dat       a firmware package 2.15.0: controller program, its md5
#                         file and an installation script, with the install list
#   FOLDER/box/           the stand-in control box's files: firmware 2.14.14, in the
#                         folders a controller has
#   FOLDER/config/        the program's stored settings: LAN connection to ADDRESS
# Usage: make_demo.sh BUILD_FOLDER FOLDER ADDRESS
set -euo pipefail
build=$1
demo=$2
address=$3

rm -rf "$demo"
# The box's folders are the controller's: the stand-in, like the controller,
# makes none when a file arrives.
mkdir -p "$demo/firmware" "$demo/config/Kestrion" "$demo/box/belvekem" "$demo/box/root" \
  "$demo/box/etc/rc.d/functions.d"
# The program and the package tool read their settings (the package key among
# them) from here, so the try-out never touches the user's own.
export XDG_CONFIG_HOME="$demo/config"

md5_of() { md5sum "$1" | cut -d' ' -f1; }

# The control box as it stands: an older controller program and its md5 file.
printf 'version 2.14.14\nthe controller program as installed\n' >"$demo/box/belvekem/belvekem"
echo "$(md5_of "$demo/box/belvekem/belvekem")  belvekem" >"$demo/box/belvekem/belvekem.md5"

# The newer firmware.
fw="$demo/firmware"
printf 'version 2.15.0\nthe new controller program\n' >"$fw/belvekem.new"
echo "$(md5_of "$fw/belvekem.new")  belvekem" >"$fw/belvekem.md5.new"
printf 'echo installed\n' >"$fw/installssh"
printf '2.15.0\r\n' >"$fw/updateversion.txt"
printf 'KX1#2.9.9|\r\n' >"$fw/updateauth.txt"
{
  printf 'belvekem.new,/belvekem/belvekem.new,%s\r\n' "$(md5_of "$fw/belvekem.new")"
  printf 'belvekem.md5.new,/belvekem/belvekem.md5.new,%s\r\n' "$(md5_of "$fw/belvekem.md5.new")"
  printf 'installssh,/root/installssh,%s\r\n' "$(md5_of "$fw/installssh")"
} >"$fw/filelist.txt"

"$build/tools/zanter-package" -o "$demo/data.dat" \
  updateversion.txt="$fw/updateversion.txt" updateauth.txt="$fw/updateauth.txt" \
  filelist.txt="$fw/filelist.txt" belvekem.new="$fw/belvekem.new" \
  belvekem.md5.new="$fw/belvekem.md5.new" installssh="$fw/installssh"

# The wizard opens with the firmware ticked and the LAN connection to the box.
cat >"$demo/config/Kestrion/Updater.conf" <<EOF
[FormStatus]
CheckBox1.Checked=TRUE
RadioButton1.Checked=FALSE
RadioButton2.Checked=TRUE
ComboBox1.Enabled=FALSE
ComboBox2.Enabled=FALSE
Edit1.Enabled=TRUE
Edit1.Text=$address
EOF
