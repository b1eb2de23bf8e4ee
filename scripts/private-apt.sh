# SPDX-License-Identifier: MIT
# Sourced by the fetch scripts: Debian packages downloaded through an apt
# state of their own under a destination folder and unpacked with dpkg-deb,
# so the host's apt sources, dpkg architectures and installed packages stay
# as they are. Nothing fetched this way is ever installed.

# private_apt DEST ARCH: sets apt_dir, apt_arch and apt_opts for the state under DEST,
# which knows the build machine's packages (amd64) and ARCH's, and takes
# DEST's lock for the rest of the caller's run: the fetches into one DEST
# share the state and the unpacked trees.
private_apt() {
	local dest=$1 arch=$2 suite
	exec 9>"$dest/.lock"
	flock 9
	apt_dir="$dest/apt" apt_arch=$arch
	mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
	# The status and sources are written only when they change: a newer file
	# would make apt rebuild its cache.
	[ -f "$apt_dir/status" ] || : >"$apt_dir/status"
	. /etc/os-release
	# Every suite of the host's release: a series can be in several (6.12 is
	# in the release and in -backports), and the newest builds are often in
	# -security.
	{
		for suite in "$VERSION_CODENAME" "$VERSION_CODENAME-updates" "$VERSION_CODENAME-backports"; do
			echo "deb http://deb.debian.org/debian $suite main"
		done
		echo "deb http://deb.debian.org/debian-security $VERSION_CODENAME-security main"
	} >"$apt_dir/sources.new"
	if cmp -s "$apt_dir/sources.new" "$apt_dir/sources.list"; then
		rm "$apt_dir/sources.new"
	else
		mv "$apt_dir/sources.new" "$apt_dir/sources.list"
	fi
	# The cache files are named because the host may turn them off (Debian's
	# container images do), and without them every apt-cache call rebuilds.
	apt_opts=(-o APT::Architecture=amd64 -o APT::Architectures::=amd64
		-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
		-o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
		-o Dir::Cache::pkgcache=pkgcache.bin -o Dir::Cache::srcpkgcache=srcpkgcache.bin
		-o Dir::State::status="$apt_dir/status" -o Acquire::Languages=none
		-o APT::Sandbox::User=root)
	[ "$arch" = amd64 ] || apt_opts+=(-o APT::Architectures::="$arch")
}

# private_apt_update: refreshes the package lists, unless that was done for
# the same architectures in the last ten minutes (the tests of one run fetch
# one after another). An update drops the lists of other architectures, and
# so their stamps. Fails, with apt's words in $apt_dir/update.log, when the
# archive cannot be reached.
private_apt_update() {
	local stamp="$apt_dir/updated-$apt_arch"
	[ -n "$(find "$stamp" -mmin -10 2>/dev/null)" ] && return 0
	rm -f "$apt_dir"/updated-*
	apt-get "${apt_opts[@]}" update -q --error-on=any >"$apt_dir/update.log" 2>&1 || return 1
	touch "$stamp"
}

# private_apt_field PACKAGE NAME: a control field of PACKAGE's candidate.
private_apt_field() {
	apt-cache "${apt_opts[@]}" show --no-all-versions "$1" 2>/dev/null |
		sed -n "s/^$2: //p" | head -n 1
}

# private_apt_unpack DEST PACKAGE[:ARCH]=VERSION...: downloads the packages
# and unpacks each under DEST.
private_apt_unpack() {
	local dest=$1 debs="$apt_dir/debs" deb
	shift
	rm -rf "$debs"
	mkdir -p "$debs"
	(cd "$debs" && apt-get "${apt_opts[@]}" download -q "$@" >&2)
	for deb in "$debs"/*.deb; do
		dpkg-deb -x "$deb" "$dest"
	done
	rm -rf "$debs"
}
