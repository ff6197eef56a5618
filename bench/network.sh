#!/usr/bin/env bash
# Downloads over an emulated link (recorded in docs/BENCHMARKS.md): downloadAll (`tavro_bench
# download`), `curl --parallel` and `aria2c` fetch the same file sets from nginx over TLS, between
# two network namespaces joined by a link with a fixed round trip and 100 Mbit/s each way.
#
# Must run as root: it makes network namespaces, TAP or veth devices and tc qdiscs, and installs
# nginx and aria2 when they are missing.
#
#   bench/network.sh [--rtt 40|150] [--proto h2|h1] [--set small|large] [--runs N]
#                    [--time-limit S] [--no-build]
#
# Each filter may be repeated; a dimension without one runs every value (8 cases in all):
# RTT 40 or 150 ms; HTTP/2 or HTTP/1.1 only; 4,000 files of 1-30 KB or 300 of 0.1-10 MB.
# With --runs N the tools take turns N times per case and the table gives their medians. A tool
# run gets S seconds (400 by default); one that runs out or misses a file is reported as failed.
#
# The delay comes from netem when the kernel has it, otherwise from build/bench/tavro_netwire, a
# user-space wire that holds each frame for half the round trip between a TAP device in each
# namespace. Either way a tbf qdisc on each side's egress sets the rate, with a queue of one
# bandwidth-delay product. The link is measured before the cases (TCP connect time, one large
# file) and the run stops when it is far from its targets.
set -euo pipefail
cd "$(dirname "$0")/.."

rate_mbit=100
time_limit=400
server_ip=10.77.0.1
client_ip=10.77.0.2
rtts=() protos=() sets=() build=1 runs=1
while (($#)); do
  case "$1" in
    --rtt) [[ "${2:-}" =~ ^(40|150)$ ]] || { echo "--rtt takes 40 or 150" >&2; exit 2; }; rtts+=("$2"); shift 2 ;;
    --proto) [[ "${2:-}" =~ ^(h2|h1)$ ]] || { echo "--proto takes h2 or h1" >&2; exit 2; }; protos+=("$2"); shift 2 ;;
    --set) [[ "${2:-}" =~ ^(small|large)$ ]] || { echo "--set takes small or large" >&2; exit 2; }; sets+=("$2"); shift 2 ;;
    --time-limit) [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "--time-limit takes seconds" >&2; exit 2; }; time_limit=$2; shift 2 ;;
    --runs) [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "--runs takes a count" >&2; exit 2; }; runs=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    *) sed -n '2,16p' "$0" >&2; exit 2 ;;
  esac
done
((${#rtts[@]})) || rtts=(40 150)
((${#protos[@]})) || protos=(h2 h1)
((${#sets[@]})) || sets=(small large)

if [ "$(id -u)" -ne 0 ]; then
  echo "bench/network.sh must run as root (network namespaces, TAP devices, tc qdiscs)" >&2
  exit 1
fi
# Every connection below goes straight to the namespace's server.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# Debian's nginx starts its own service on installation; a policy that refuses every service
# start keeps that from happening, so the only nginx is the one this script runs.
missing=()
[ -x /usr/sbin/nginx ] || missing+=(nginx)
command -v aria2c >/dev/null || missing+=(aria2)
if ((${#missing[@]})); then
  policy=/usr/sbin/policy-rc.d own_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod +x "$policy" && own_policy=1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq "${missing[@]}" >/dev/null || { apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null; }
  ((own_policy)) && rm -f "$policy"
  if [[ " ${missing[*]} " == *" nginx "* ]] && [ -s /run/nginx.pid ] && kill -0 "$(cat /run/nginx.pid)" 2>/dev/null; then
    echo "stopping the nginx service its installation started" >&2
    kill "$(cat /run/nginx.pid)"
  fi
fi
if ((build)); then
  flock /tmp/tavro-build.lock nice cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  flock /tmp/tavro-build.lock nice ninja -C build -j2 tavro_bench tavro_netwire >/dev/null
fi
bench=$PWD/build/bench/tavro_bench
netwire=$PWD/build/bench/tavro_netwire

sns=tavro-nb-s$$ cns=tavro-nb-c$$
tmp= wire_pid= nginx_pid=
cleanup() {
  set +e
  [ -n "$wire_pid" ] && kill "$wire_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
  wait 2>/dev/null
  ip netns del "$sns" 2>/dev/null
  ip netns del "$cns" 2>/dev/null
  if [ -n "$tmp" ]; then
    mountpoint -q "$tmp" && { umount "$tmp" || umount -l "$tmp"; }
    rmdir "$tmp"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Everything of the run lives in memory: on this virtual machine, writes to disk stall every
# process (the wire's real-time thread included) for up to half a second.
tmp=$(mktemp -d /tmp/tavro-netbench.XXXXXX)
mount -t tmpfs -o size=4g,mode=755 tavro-netbench "$tmp"  # 755: nginx's workers read as www-data
in_server() { ip netns exec "$sns" "$@"; }
in_client() { ip netns exec "$cns" "$@"; }

ip netns add "$sns"
ip netns add "$cns"
for ns in "$sns" "$cns"; do
  ip -n "$ns" link set lo up
  # No IPv6 chatter on the link, and no TCP state carried from one tool's connections to the next.
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 2>/dev/null || true
  ip netns exec "$ns" sysctl -qw net.ipv4.tcp_no_metrics_save=1
done
netem=0
if ip -n "$sns" link add name nbprobe0 type veth peer name nbprobe1 2>/dev/null; then
  tc -n "$sns" qdisc add dev nbprobe0 root netem delay 1ms 2>/dev/null && netem=1
  ip -n "$sns" link del nbprobe0
fi

# Brings the link up with the given round trip in ms.
link_up() {
  local rtt=$1 half limit
  half=$(awk -v r="$rtt" 'BEGIN { print r / 2 }')
  limit=$((rate_mbit * 125000 * rtt / 1000))
  if ((netem)); then
    ip link add name nbwire netns "$sns" type veth peer name nbwire netns "$cns"
  else
    "$netwire" "$sns" nbwire "$cns" nbwire "$half" > "$tmp/wire.log" 2>&1 &
    wire_pid=$!
    for _ in $(seq 100); do
      ip -n "$sns" link show nbwire >/dev/null 2>&1 && ip -n "$cns" link show nbwire >/dev/null 2>&1 && break
      kill -0 "$wire_pid" 2>/dev/null || { cat "$tmp/wire.log" >&2; exit 1; }
      sleep 0.05
    done
  fi
  local ns ip mac peer_ip peer_mac
  for side in s c; do
    if [ $side = s ]; then ns=$sns ip=$server_ip mac=02:00:0a:4d:00:01 peer_ip=$client_ip peer_mac=02:00:0a:4d:00:02
    else ns=$cns ip=$client_ip mac=02:00:0a:4d:00:02 peer_ip=$server_ip peer_mac=02:00:0a:4d:00:01; fi
    ip -n "$ns" link set nbwire address $mac mtu 1500 txqueuelen 10000 up
    ip -n "$ns" addr add "$ip/24" dev nbwire
    # Fixed neighbours: no address resolution in the middle of a measurement.
    ip -n "$ns" neigh replace "$peer_ip" lladdr $peer_mac dev nbwire nud permanent
    if ((netem)); then
      tc -n "$ns" qdisc add dev nbwire root handle 1: netem delay "${half}ms" limit 100000
      tc -n "$ns" qdisc add dev nbwire parent 1:1 handle 10: tbf rate ${rate_mbit}mbit burst 64kb limit $limit
    else
      tc -n "$ns" qdisc add dev nbwire root tbf rate ${rate_mbit}mbit burst 64kb limit $limit
    fi
  done
}

link_down() {
  if [ -n "$wire_pid" ]; then
    kill "$wire_pid"
    wait "$wire_pid" || true
    wire_pid=
  else
    ip -n "$sns" link del nbwire
  fi
}

# How late tavro_netwire let frames go since the last call: its figures are the delay's precision.
wire_report() {
  [ -n "$wire_pid" ] || { echo "(netem)"; return; }
  local lines
  lines=$(wc -l < "$tmp/wire.log")
  kill -USR1 "$wire_pid"
  for _ in $(seq 200); do (($(wc -l < "$tmp/wire.log") >= lines + 2)) && break; sleep 0.02; done
  tail -n 2 "$tmp/wire.log" |
    awk '{ f += $3; d += $5; o += $9; if ($11 > m) m = $11 }
         END { printf "%.2f %% of %d frames > 1 ms late, max %.1f ms%s", 100 * o / f, f, m / 1000, d ? ", " d " dropped" : "" }'
}

# Files: the two sets (lists "name sha1"), a tiny file for connect times, a large one for the rate.
www=$tmp/www
mkdir -p "$www"
declare -A set_files set_bytes
for set in "${sets[@]}"; do
  if [ "$set" = small ]; then "$bench" gen "$www/small" 4000; else "$bench" gen "$www/large" 300 100000 10000000; fi
  awk '{ print $2 "  " $1 }' "$www/$set.list" > "$tmp/$set.sha1"
  set_files[$set]=$(wc -l < "$www/$set.list")
  set_bytes[$set]=$(find "$www/$set" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
done
echo ok > "$www/tiny"
head -c $((128 << 20)) /dev/urandom > "$www/check.bin"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=$server_ip" \
  -addext "subjectAltName=IP:$server_ip" -keyout "$tmp/key.pem" -out "$tmp/cert.pem" 2>/dev/null

# nginx: HTTP/2 on 8443, HTTP/1.1 only on 9443, counters on 127.0.0.1:8081 inside the namespace.
ngx=$tmp/nginx
mkdir -p "$ngx"
cat > "$ngx/nginx.conf" <<EOF
daemon off;
worker_processes auto;
pid $ngx/nginx.pid;
error_log $ngx/error.log warn;
events { worker_connections 4096; }
http {
  log_format conns '\$pid.\$connection \$connection_requests \$server_port \$server_protocol \$status \$msec \$request_time';
  access_log $ngx/access.log conns;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  keepalive_timeout 120s;
  client_body_temp_path $ngx/body;
  proxy_temp_path $ngx/proxy;
  fastcgi_temp_path $ngx/fastcgi;
  uwsgi_temp_path $ngx/uwsgi;
  scgi_temp_path $ngx/scgi;
  ssl_protocols TLSv1.2 TLSv1.3;
  ssl_certificate $tmp/cert.pem;
  ssl_certificate_key $tmp/key.pem;
  server { listen 8443 ssl http2; root $www; }
  server { listen 9443 ssl; root $www; }
  server { listen 127.0.0.1:8081; access_log off; location / { stub_status; } }
}
EOF
ip netns exec "$sns" /usr/sbin/nginx -e "$ngx/error.log" -p "$ngx/" -c "$ngx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do
  in_server curl -sf -o /dev/null http://127.0.0.1:8081/ && break
  kill -0 "$nginx_pid" 2>/dev/null || { cat "$ngx/error.log" >&2; exit 1; }
  sleep 0.05
done
accepts() { in_server curl -s http://127.0.0.1:8081/ | awk 'NR == 3 { print $1 }'; }

# Bytes the server side's tbf has let out so far (its Ethernet frames, headers included).
tbf_sent() {
  tc -n "$sns" -s qdisc show dev nbwire | awk '/^qdisc tbf/ { t = 1; next } /^qdisc/ { t = 0 } t && $1 == "Sent" { print $2; exit }'
}

# Measures the link and stops the run when it is far from the targets.
check_link() {
  local rtt=$1 connects median rate wire_rate fetch
  connects=$(for _ in 1 2 3 4 5; do
    in_client curl -sf -o /dev/null --cacert "$tmp/cert.pem" -w '%{time_connect}\n' "https://$server_ip:9443/tiny"
  done | awk '{ printf "%.1f\n", $1 * 1000 }')
  median=$(sort -n <<< "$connects" | sed -n 3p)
  # The payload rate after the first byte is below the link's: TCP/IP and Ethernet headers take
  # about 4 %, and one connection's slow start more at 150 ms. What the link itself lets through
  # is the tbf's count of bytes out, at its best over 4 s while the file is on its way.
  in_client curl -sf -o /dev/null --cacert "$tmp/cert.pem" -w '%{size_download} %{time_starttransfer} %{time_total}' \
    "https://$server_ip:9443/check.bin" > "$tmp/check.out" &
  fetch=$!
  : > "$tmp/sent.log"
  while kill -0 "$fetch" 2>/dev/null; do
    echo "$(date +%s.%N) $(tbf_sent)" >> "$tmp/sent.log"
    sleep 0.5
  done
  wait "$fetch" || true
  rate=$(awk '$1 == 134217728 { printf "%.1f", $1 * 8 / ($3 - $2) / 1e6 }' "$tmp/check.out")
  [ -n "$rate" ] || { echo "the link check's large file did not arrive whole" >&2; exit 1; }
  wire_rate=$(awk '{ t[NR] = $1; b[NR] = $2 }
    END { for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++) if (t[j] - t[i] >= 4) {
            r = (b[j] - b[i]) * 8 / (t[j] - t[i]) / 1e6; if (r > m) m = r; break } printf "%.1f", m }' "$tmp/sent.log")
  checks+=("link check, target RTT $rtt ms at $rate_mbit Mbit/s ($([ $netem = 1 ] && echo netem || echo tavro_netwire) delay,\
 tbf rate): TCP connect $(tr '\n' ' ' <<< "$connects")ms in turn (median $median ms); 128 MiB over HTTPS at $rate\
 Mbit/s of payload, the link at $wire_rate Mbit/s of frames (best 4 s); TCP\
 $(in_client sysctl -n net.ipv4.tcp_congestion_control)")
  echo "${checks[-1]}"
  awk -v m="$median" -v t="$rtt" 'BEGIN { exit !(m - t <= 5 && t - m <= 5) }' ||
    { echo "the link is off: connect takes $median ms against a round trip of $rtt ms" >&2; exit 1; }
  awk -v r="$wire_rate" -v p="$rate" -v t="$rate_mbit" 'BEGIN { exit !(r >= 0.9 * t && r <= 1.03 * t && p >= 0.8 * t) }' ||
    { echo "the link is off: $wire_rate Mbit/s of frames, $rate of payload, against $rate_mbit Mbit/s" >&2; exit 1; }
}

# Runs one tool; sets secs (or a failure reason in failed) and the connection figures.
run_tool() {
  local tool=$1 proto=$2 set=$3 base=$4 dest=$tmp/out-$1 mark before start rc=0
  rm -rf "$dest"
  mkdir -p "$dest"
  local cmd=()
  case $tool in
    ours) cmd=(env TAVRO_CA_BUNDLE="$tmp/cert.pem" "$bench" download "$www/$set.list" "$base" "$dest" --fetch-only) ;;
    curl)
      awk -v b="$base" -v d="$dest" '{ printf "url = \"%s/%s\"\noutput = \"%s/%s\"\n", b, $1, d, $1 }' "$www/$set.list" > "$tmp/curl.cfg"
      cmd=(curl --parallel --parallel-max 12 "$([ "$proto" = h2 ] && echo --http2 || echo --http1.1)" --cacert "$tmp/cert.pem"
           -sS --fail -K "$tmp/curl.cfg") ;;
    aria2c)
      awk -v b="$base" '{ printf "%s/%s\n  checksum=sha-1=%s\n  out=%s\n", b, $1, $2, $1 }' "$www/$set.list" > "$tmp/aria2.list"
      cmd=(aria2c -q --no-conf -j 12 -x 1 --file-allocation=none --ca-certificate="$tmp/cert.pem" -d "$dest" -i "$tmp/aria2.list") ;;
  esac
  mark=$(wc -l < "$ngx/access.log")
  before=$(accepts)
  wire_report > /dev/null
  start=$(date +%s.%N)
  in_client timeout $time_limit "${cmd[@]}" > "$tmp/tool.log" 2>&1 || rc=$?
  secs=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  opened=$(($(accepts) - before - 1))
  late=$(wire_report)
  failed=
  if ((rc == 124)); then failed="time limit ${time_limit} s"
  elif ((rc != 0)); then failed="exit $rc"; fi
  local bad
  bad=$(cd "$dest" && sha1sum -c --quiet "$tmp/$set.sha1" 2>/dev/null | wc -l) || true
  ((bad == 0)) || failed="${failed:+$failed, }$bad of ${set_files[$set]} files missing or wrong"
  [ -z "$failed" ] || echo "  $tool's output ends: $(tail -c 300 "$tmp/tool.log" | tr '\r\n' '  ')"
  # Connections that carried requests, and the most at once: each one's span runs from its first
  # request's start to its last request's end.
  tail -n +$((mark + 1)) "$ngx/access.log" > "$tmp/run.log"
  conns=$(awk '{ print $1 }' "$tmp/run.log" | sort -u | wc -l)
  peak=$(awk '{ s = $6 - $7; if (!($1 in a) || s < a[$1]) a[$1] = s; if ($6 > z[$1]) z[$1] = $6 }
              END { for (c in a) { print a[c], 1; print z[c], -1 } }' "$tmp/run.log" |
         sort -k1,1n -k2,2n | awk '{ n += $2; if (n > m) m = n } END { print m + 0 }')
  local wire
  wire=$(awk '{ print $4 }' "$tmp/run.log" | sort | uniq -c | awk '{ printf "%s%s %s", sep, $2, $1; sep = ", " }')
  echo "  $tool: ${failed:+FAILED ($failed) after }$secs s;$(sed -n 's/^fetch_seconds \(.*\)/ downloadAll alone \1 s;/p' "$tmp/tool.log")" \
    "connections: $conns carried requests ($wire requests), peak $peak at once, $opened accepted; wire: $late"
  rm -rf "$dest"
}

# The median of a list of numbers, or "failed" when any run failed.
median() {
  local v
  v=$(tr ' ' '\n' | grep .)
  if grep -q failed <<< "$v"; then echo failed; return; fi
  sort -n <<< "$v" | awk '{ a[NR] = $1 } END { printf "%.2f", NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
max_of() { tr ' ' '\n' | awk 'NF && (m == "" || $1 > m) { m = $1 } END { print m }'; }

rows=() checks=()
for rtt in "${rtts[@]}"; do
  link_up "$rtt"
  # Packets sent within the first moments of a new link wait for its queue to be activated.
  sleep 1
  check_link "$rtt"
  for set in "${sets[@]}"; do
    for proto in "${protos[@]}"; do
      port=$([ "$proto" = h2 ] && echo 8443 || echo 9443)
      n=${set_files[$set]} bytes=${set_bytes[$set]}
      echo "== RTT $rtt ms, $([ "$proto" = h2 ] && echo HTTP/2 || echo HTTP/1.1), $n files, $bytes bytes"
      declare -A times conn
      times=() conn=() lates=() maxes=() loads=()
      # The tools take turns, so a busy moment of the shared machine falls on each alike.
      for run in $(seq "$runs"); do
        for tool in ours curl aria2c; do
          loads+=("$(cut -d' ' -f1 /proc/loadavg)")
          run_tool "$tool" "$proto" "$set" "https://$server_ip:$port/$set"
          times[$tool]+=" ${failed:+failed}${failed:-$secs}"
          conn[$tool]+=" $conns/$peak"
          if [ -n "$wire_pid" ]; then
            lates+=("${late%% *}")
            maxes+=("$(sed 's/.*max \([0-9.]*\) ms.*/\1/' <<< "$late")")
          fi
        done
      done
      declare -A cell
      for tool in ours curl aria2c; do
        cell[$tool]=$(median <<< "${times[$tool]}")
        # Connections that carried requests, with the peak at once when that is lower (most of any run).
        most=$(tr ' ' '\n' <<< "${conn[$tool]}" | cut -d/ -f1 | max_of)
        most_at_once=$(tr ' ' '\n' <<< "${conn[$tool]}" | cut -sd/ -f2 | max_of)
        cell[$tool-conn]=$most
        ((most_at_once == most)) || cell[$tool-conn]="$most (peak $most_at_once)"
      done
      limit=$(awk -v b="$bytes" -v r="$rate_mbit" -v t="$rtt" 'BEGIN { printf "%.2f", b * 8 / (r * 1e6) + t / 1000 }')
      floor=— of_floor=— of_limit=—
      if [ "$proto" = h1 ]; then
        floor=$(awk -v n="$n" -v t="$rtt" 'BEGIN { printf "%.2f", int((n + 11) / 12) * t / 1000 }')
        [ "${cell[ours]}" = failed ] || of_floor=$(awk -v a="${cell[ours]}" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')
      fi
      [ "${cell[ours]}" = failed ] || of_limit=$(awk -v a="${cell[ours]}" -v b="$limit" 'BEGIN { printf "%.2f", a / b }')
      wire=—
      ((${#lates[@]})) && wire="$(max_of <<< "${lates[*]}") %, $(max_of <<< "${maxes[*]}") ms"
      rows+=("| $rtt ms, $([ "$proto" = h2 ] && echo HTTP/2 || echo HTTP/1.1), $([ "$set" = small ] && echo "$n × 1–30 KB" \
|| echo "$n × 0.1–10 MB") | ${cell[ours]} | ${cell[curl]} | ${cell[aria2c]}$([ "$proto" = h2 ] && echo " (1.1)" || true)\
 | $limit | $floor | $of_limit | $of_floor | ${cell[ours-conn]} / ${cell[curl-conn]} / ${cell[aria2c-conn]} | $wire\
 | $(printf '%s\n' "${loads[@]}" | sort -n | awk 'NR == 1 { a = $1 } { b = $1 } END { print a == b ? a : a "–" b }') |")
      echo "${rows[-1]}"
    done
  done
  link_down
done

echo
printf '%s\n' "${checks[@]}"
echo "| case | ours s | curl s | aria2c s | link limit s | 12-connection floor s | ours ÷ limit | ours ÷ floor |" \
  "connections ours / curl / aria2c | frames > 1 ms late, max (worst run) | load |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
