#!/bin/sh
# A corpus recorded on two hosts by GNU parallel over ssh, then merged: an
# sshd of the test's own (its configuration, host key and client key made
# in a temporary directory, on a high port of 127.0.0.1) takes two logins,
# root and an account the test makes for the purpose; parallel hands each
# login half of the list (--pipe), each records its half into a shard of
# its own with --corpus --record-only, and the shards merged hold what one
# run over the whole list records. The account, the directory and the sshd
# go at the end, whatever happens; nothing else is changed, but for the
# directory that sshd needs for its privilege separation (/run/sshd),
# made when it is missing and removed again.
#
# usage: ssh_shards_test.sh NEOCAND MERGE_SCRIPT SAME_RECORDS
set -eu
neocand=$(realpath "$1")
merge=$(realpath "$2")
same=$(realpath "$3")
skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "it makes an account and starts an sshd, which needs root"
[ -x /usr/sbin/sshd ] || skip "no sshd (scripts/install-deps test installs openssh-server)"
command -v ssh >/dev/null 2>&1 || skip "no ssh (scripts/install-deps test installs openssh-client)"
parallel --version 2>/dev/null | grep -q "GNU parallel" ||
  skip "GNU parallel not installed (scripts/install-deps test installs it)"
command -v python3 >/dev/null 2>&1 || skip "python3 not installed"
command -v useradd >/dev/null 2>&1 || skip "no useradd"
command -v sqlite3 >/dev/null 2>&1 || skip "sqlite3 not installed (scripts/install-deps test installs it)"

dir=$(mktemp -d)
chmod 755 "$dir"
user=ncshard$$
sshd_pid=
made_run=
made_user=
cleanup() {
  status=$?
  trap - EXIT INT TERM HUP
  [ -z "$sshd_pid" ] || kill "$sshd_pid" 2>/dev/null || true
  [ -z "$sshd_pid" ] || wait "$sshd_pid" 2>/dev/null || true
  [ -z "$made_user" ] || userdel -f "$user" 2>/dev/null || echo "could not remove the account $user"
  [ -z "$made_run" ] || rmdir /run/sshd 2>/dev/null || true
  rm -rf "$dir"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
cd "$dir"

# The account: no password, a home inside the directory.
mkdir home
useradd -M -d "$dir/home" -s /bin/sh -p '*' "$user"
made_user=1
chown "$user:" home

# The sshd, with its own keys and configuration, and the logins' keys.
mkdir ssh
ssh-keygen -q -t ed25519 -N '' -f ssh/host_key
ssh-keygen -q -t ed25519 -N '' -f ssh/client_key
cp ssh/client_key.pub ssh/authorized_keys
chmod 644 ssh/authorized_keys
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > ssh/sshd_config <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/ssh/host_key
PidFile $dir/ssh/sshd.pid
AuthorizedKeysFile $dir/ssh/authorized_keys
AllowUsers root $user
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
EOF
printf 'neocand-test %s\n' "$(cut -d' ' -f1,2 ssh/host_key.pub)" > ssh/known_hosts
cat > ssh/ssh_config <<EOF
Host host1
  User root
Host host2
  User $user
Host *
  HostName 127.0.0.1
  Port $port
  HostKeyAlias neocand-test
  IdentityFile $dir/ssh/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $dir/ssh/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
EOF
if [ ! -d /run/sshd ]; then
  mkdir -m 755 /run/sshd
  made_run=1
fi
/usr/sbin/sshd -D -f "$dir/ssh/sshd_config" -E "$dir/ssh/sshd.log" &
sshd_pid=$!
tries=0
until [ "$(ssh -F ssh/ssh_config host2 id -un 2>/dev/null)" = "$user" ]; do
  tries=$((tries + 1))
  [ "$tries" -lt 50 ] || { cat ssh/sshd.log; echo "the sshd does not take logins"; exit 1; }
  sleep 0.2
done

# A corpus in three sources over several dates, readable by both logins;
# each writes its shard into a directory of its own.
for s in folha blog revista; do mkdir -p "corpus/$s"; done
printf 'o\na\num\numa\nde\ne\nno\nsobre\nnovo\ndia\n' > words.txt
i=0
for s in folha blog revista; do
  for text in 'O blog cresceu.' 'Uma live sobre o app novo.' 'O podcast de um dia.' \
      'Um meme e um vlog.' 'A tuitada no app.' 'O Blog no dia.'; do
    i=$((i + 1))
    printf '%s\nUm post%d novo.\n' "$text" "$i" > "corpus/$s/t$i.txt"
    touch -d "2025-0$((i % 9 + 1))-1$((i % 10)) 12:00:00Z" "corpus/$s/t$i.txt"
  done
done
find "$dir/corpus" -name '*.txt' | sort > list
# The binary where both logins may run it (a build under root's home is
# not).
cp "$neocand" "$dir/neocand"
chmod 755 "$dir/neocand"
mkdir shards shards/root "shards/$user"
chown "$user:" "shards/$user"
cat > host-step <<EOF
#!/bin/sh
# One host's share of the list, on standard input, into its own shard.
exec "$dir/neocand" --corpus "$dir/shards/\$(id -un)/shard" --record-only --files-from - \
  "$dir/words.txt"
EOF
chmod 755 host-step

half=$(( ($(wc -l < list) + 1) / 2 ))
HOME=$dir/home parallel --will-cite --ssh "ssh -F $dir/ssh/ssh_config" -S 1/host1,1/host2 \
  --pipe -N "$half" "$dir/host-step" < list > console.txt
[ "$(grep -c '^done!$' console.txt)" = 2 ] || { cat console.txt; exit 1; }
# Each login wrote its own shard, of half of the texts.
[ "$(stat -c %U shards/root/shard.db)" = root ]
[ "$(stat -c %U "shards/$user/shard.db")" = "$user" ]
for shard in shards/root/shard.db "shards/$user/shard.db"; do
  [ "$(sqlite3 "$shard" 'SELECT count(*) FROM texts')" = "$half" ] || { echo "$shard"; exit 1; }
done

# The shards merged into a new record, against one run over the whole
# list; when each text was recorded is all that differs.
"$neocand" --corpus merged --record-only --files-from /dev/null words.txt > /dev/null
NEOCAND=$neocand "$merge" merged.db shards/root/shard.db "shards/$user/shard.db" > merged.txt
printf '%s\n' "shards/root/shard.db: $half texts merged into merged.db" \
  "shards/$user/shard.db: $half texts merged into merged.db" | cmp - merged.txt
# The next run makes the word families again from the merged record.
"$neocand" --corpus merged --record-only --files-from /dev/null words.txt > /dev/null
"$neocand" --corpus whole --record-only --files-from list words.txt > /dev/null
"$same" merged.db whole.db recorded_at
[ "$(sqlite3 whole.db 'SELECT count(*) FROM promising')" != 0 ]
