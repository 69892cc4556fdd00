# Sourced by the scripts that install packages: waiting for another apt or
# dpkg to finish, as on a desktop whose unattended upgrades are running,
# rather than failing at once on its lock.
#
#   apt_run NAME COMMAND...   runs COMMAND (an apt-get call), first waiting
#                             while another process holds apt's or dpkg's
#                             locks, and again if it failed while one did.
#
# The wait is APT_LOCK_WAIT seconds at most (300 unless set); after it
# apt_run says on one line which process keeps apt busy and returns 2, for
# the caller to stop there. Any other failure of COMMAND returns 1.
# APT_LOCK_FILES lists the lock files to watch, for the script's own test.

APT_LOCK_WAIT=${APT_LOCK_WAIT:-300}
APT_LOCK_FILES=${APT_LOCK_FILES:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}

# The process that holds one of the lock files, or nothing. apt takes them
# with fcntl, which flock(1) does not see, so the kernel's own list of
# such locks is read, where a file is its device (major:minor, in hex)
# and inode number.
apt_lock_holder() {
  local file device inode identity
  for file in $APT_LOCK_FILES; do
    read -r device inode < <(stat -L -c '%d %i' "$file" 2>/dev/null) || continue
    identity=$(printf '%02x:%02x:%s' $(((device >> 8) & 0xfff)) $(((device & 0xff) | ((device >> 12) & 0xfff00))) "$inode")
    # A line "N: -> ..." is a process waiting for a lock, not holding one.
    awk -v identity="$identity" '$2 != "->" && $6 == identity { print $5; exit }' /proc/locks
  done | head -n 1
}

# Waits while the locks are held; 2, having said why, when the time is up.
apt_wait_for_locks() {
  local name=$1 deadline holder said=
  deadline=$((SECONDS + APT_LOCK_WAIT))
  while holder=$(apt_lock_holder) && [ -n "$holder" ]; do
    local command
    command=$(cat "/proc/$holder/comm" 2>/dev/null || echo "unknown")
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "$name: apt is still busy after ${APT_LOCK_WAIT} s (process $holder, $command holds its lock); run this again once it has finished" >&2
      return 2
    fi
    if [ -z "$said" ]; then
      echo "$name: waiting for another apt or dpkg to finish (process $holder, $command)" >&2
      said=1
    fi
    sleep 2
  done
}

apt_run() {
  local name=$1
  shift
  while :; do
    apt_wait_for_locks "$name" || return 2
    "$@" && return 0
    # It failed: on a lock taken meanwhile, wait and run it again; on
    # anything else, the caller says what is missing.
    [ -n "$(apt_lock_holder)" ] || return 1
  done
}
