#!/usr/bin/env bash
# Builds the release, uploads it and restarts the service on each host.
set -euo pipefail

APP="${APP:-shop}"
HOSTS=(web1 web2 web3)
RELEASE="$(date +%Y%m%d%H%M%S)"
LOG="/var/log/${APP}-deploy.log"

log() {
  printf '%s %s\n' "$(date -Is)" "$*" | tee -a "$LOG" >&2
}

build() {
  local dir="$1"
  log "building ${APP} ${RELEASE} in ${dir}"
  (cd "$dir" && make clean all VERSION="$RELEASE") || return 1
  tar -C "$dir/dist" -czf "/tmp/${APP}-${RELEASE}.tar.gz" .
}

upload() {
  local host="$1"
  scp -q "/tmp/${APP}-${RELEASE}.tar.gz" "deploy@${host}:/srv/${APP}/releases/"
  ssh "deploy@${host}" bash -s <<REMOTE
set -e
cd /srv/${APP}/releases
mkdir -p ${RELEASE}
tar -xzf ${APP}-${RELEASE}.tar.gz -C ${RELEASE}
ln -sfn /srv/${APP}/releases/${RELEASE} /srv/${APP}/current
REMOTE
}

restart() {
  local host="$1" tries=0
  until ssh "deploy@${host}" "systemctl restart ${APP} && systemctl is-active --quiet ${APP}"; do
    tries=$((tries + 1))
    if [[ $tries -ge 3 ]]; then
      log "giving up on ${host}"
      return 1
    fi
    sleep $((tries * 2))
  done
}

notify() {
  local status="$1"
  curl -fsS -X POST -H 'Content-Type: application/json' \
    -d "{\"text\": \"${APP} ${RELEASE}: ${status}\"}" "${HOOK_URL:-http://localhost/hook}" >/dev/null || true
}

main() {
  local failed=0
  build "${1:-.}" || { notify "build failed"; exit 1; }
  for host in "${HOSTS[@]}"; do
    if upload "$host" && restart "$host"; then
      log "done: ${host}"
    else
      failed=$((failed + 1))
    fi
  done
  case "$failed" in
    0) notify "deployed to ${#HOSTS[@]} hosts" ;;
    *) notify "failed on ${failed} hosts"; exit 2 ;;
  esac
  cat <<'EOF_NOTE' >> "$LOG"
release finished
EOF_NOTE
}

main "$@"
