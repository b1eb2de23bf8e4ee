// SPDX-License-Identifier: MIT
#include "inet/handle.h"
#include "inet/loop_state.h"

#include "base/list_walk.h"

#include <cstdio>
#include <cstdlib>

using namespace camutil::inet;

namespace camutil::inet {

// Registers and cancels the descriptors that the loop watches. Adding does its duplicate check,
// handle draw and linking under one hold of the loop lock, so two threads cannot both register the
// same descriptor. Deleting only marks the record; a later walk passes it to release_socket, which
// unlinks and frees it.
void release_socket(inet_socket *socket)
{
	list_del(&socket->node);
	free(socket);
}

} // namespace camutil::inet

namespace {

bool fd_registered(int fd)
{
	return camutil::find_record<inet_socket>(&inetd.socket_list, [fd](const inet_socket &s) {
		       return s.fd == fd;
	       }) != nullptr;
}

} // namespace

extern "C" {

int inet_add_socket(int fd, inet_sock_cb on_event, inet_fdset_cb prepare,
		    inet_select_cb after_select)
{
	// The loop's fd_sets hold FD_SETSIZE descriptors; a higher one would be
	// written outside them.
	if (!on_event || fd < 0 || fd >= FD_SETSIZE)
		return -1;
	if (!loop_initialised())
		return -1;

	{
		LoopLock lock;
		if (!fd_registered(fd)) {
			auto *socket = static_cast<inet_socket *>(malloc(sizeof(inet_socket)));
			if (!socket)
				return -1;
			socket->handle = draw_handle(&inetd.socket_list, socket);
			socket->fd = fd;
			socket->on_event = on_event;
			socket->prepare = prepare;
			socket->after_select = after_select;
			list_add(&socket->node, &inetd.socket_list);
			wake_loop();
			return socket->handle;
		}
	}
	// Printed after the lock is released.
	printf("inet_add_socket():sock %d add failed, duplicate.\n", fd);
	return -1;
}

int inet_del_socket(int handle)
{
	if (!loop_initialised())
		return -1;
	LoopLock lock;
	inet_socket *socket = find_by_handle<inet_socket>(&inetd.socket_list, handle);
	if (!socket)
		return -1;
	socket->fd = -1;
	socket->on_event = nullptr;
	// A waiting loop stops watching it now rather than within a second.
	wake_loop();
	return 0;
}

} // extern "C"
