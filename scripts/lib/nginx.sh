# A private nginx on the loopback address, for the demo and the benchmarks.

# Usage: start_nginx FOLDER [DIRECTIVE...]
# Serves FOLDER on a free port and sets nginx_url. The directives ("limit_rate 1m;") go into the server block.
# Pair it with stop_nginx.
start_nginx() {
    local content port attempt
    content=$(realpath "$1")
    shift
    nginx_folder=$(mktemp -d)

    # Another program may take the port between our choice and nginx's start.
    for attempt in 1 2 3; do
        port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        write_nginx_configuration "$content" "$port" "$@" >"$nginx_folder/nginx.conf"
        if PATH=$PATH:/usr/sbin nginx -p "$nginx_folder" -c nginx.conf -e error.log 2>"$nginx_folder/start.log"; then
            nginx_url=http://127.0.0.1:$port
            until [[ -s $nginx_folder/nginx.pid ]]; do sleep 0.01; done
            return
        fi
    done
    die "nginx did not start: $(<"$nginx_folder/start.log")"
}

# Does nothing when no nginx was started, so it suits an exit trap.
stop_nginx() {
    [[ ${nginx_folder:-} ]] || return 0
    if [[ -s $nginx_folder/nginx.pid ]] && kill "$(<"$nginx_folder/nginx.pid")"; then
        for _ in {1..500}; do
            [[ -e $nginx_folder/nginx.pid ]] || break
            sleep 0.01
        done
    fi
    rm -rf "$nginx_folder"
    unset nginx_folder nginx_url
}

write_nginx_configuration() {
    local content=$1 port=$2
    shift 2

    # The workers of a root nginx would run as nobody, who cannot read a private folder.
    ((EUID != 0)) || echo 'user root;'
    cat <<EOF
pid nginx.pid;
worker_processes 2;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    keepalive_requests 100000;
    default_type application/octet-stream;
    client_body_temp_path temp;
    proxy_temp_path temp;
    fastcgi_temp_path temp;
    scgi_temp_path temp;
    uwsgi_temp_path temp;
    server {
        listen 127.0.0.1:$port;
        root "$content";
        $*
    }
}
EOF
}
