#pragma once

// The statements behind the history and reports screens, word for word as SQLite runs them.
// Free of Qt, so the benchmarks run the very same texts through SQLite's C API.
namespace report_sql {

// The day report: the columns a ticket's record reads (not every column of both tables), then a
// condition on order_mstr.om_booked_date, one of the three below.
inline constexpr const char *dayReport
    = "SELECT tm_ticket_no, om_created_at, om_nationality, om_payment_method, tm_type, om_status, "
      "tm_total_fee "
      "FROM ticket_mstr INNER JOIN order_mstr ON ticket_mstr.tm_om_order_no = "
      "order_mstr.om_order_no WHERE ";
inline constexpr const char *bookedBetween = "order_mstr.om_booked_date BETWEEN ? AND ?";
inline constexpr const char *bookedFromBefore
    = "order_mstr.om_booked_date >= ? AND order_mstr.om_booked_date < ?";
inline constexpr const char *bookedFromTo
    = "order_mstr.om_booked_date >= ? AND order_mstr.om_booked_date <= ?";

// The cash summary of one operator (user, start, end, status): tickets per nationality and kind
// of monument, then the totals per nationality.
inline constexpr const char *cashKinds
    = "SELECT om_nationality, om_mnmt_type, SUM( CASE WHEN om_mnmt_type IN ('MONUMENT', "
      "'MAUSOLEUM') THEN "
      "(om_adult_count + om_child_count) WHEN om_mnmt_type = 'COMBO' THEN (om_adult_count + "
      "om_child_count) WHEN "
      "om_mnmt_type = 'MUSEUM' THEN (om_adult_count + om_child_count) ELSE 0 END ) AS type_count "
      "FROM order_mstr "
      "WHERE om_userid = ? AND om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY "
      "om_nationality, "
      "om_mnmt_type;";
inline constexpr const char *cashTotals
    = "SELECT SUM(om_adult_count), SUM(om_child_count), SUM(om_zor_amt), SUM(om_msm_fee), "
      "SUM(om_ac_fee), "
      "SUM(om_lda_fee), SUM(om_amount), om_nationality FROM order_mstr WHERE om_userid = ? AND "
      "om_booked_date "
      "BETWEEN ? AND ? AND om_status = ? GROUP BY om_nationality";

#define COUNTER_REPORT_TOTALS                                                                      \
    "COUNT(*) as totalTicketsCount, SUM(om_adult_count), SUM(om_child_count), SUM(om_zor_amt), "   \
    "SUM(om_ac_fee), "                                                                             \
    "SUM(om_msm_fee), SUM(om_lda_fee), SUM(om_spl_fee), SUM(om_amount)"
// The totals of one operator (user, start, end, status) and of every counter (start, end, status).
inline constexpr const char *userReport
    = "SELECT om_userid, " COUNTER_REPORT_TOTALS
      " FROM order_mstr WHERE om_userid = ? AND om_booked_date BETWEEN ? "
      "AND ? AND om_status = ? GROUP BY om_userid";
inline constexpr const char *counterReport
    = "SELECT om_counter_name, " COUNTER_REPORT_TOTALS
      " FROM order_mstr WHERE om_booked_date BETWEEN ? AND ? AND "
      "om_status = ? GROUP BY om_counter_name";
#undef COUNTER_REPORT_TOTALS

// Orders sent and not sent per counter (start, end, status).
inline constexpr const char *syncReport
    = "SELECT COALESCE(om_counter_name, 'Unknown') AS counterName, COUNT(*) AS totalTicketsCount, "
      "SUM(CASE WHEN "
      "om_sync_status = 'True' AND sm_sync_status = 'Success' THEN 1 ELSE 0 END) AS syncTickets, "
      "SUM(CASE WHEN "
      "(om_sync_status IS NULL OR om_sync_status = '' OR om_sync_status = 'True') AND "
      "(sm_sync_status IS NULL OR "
      "sm_sync_status = 'Fail') THEN 1 ELSE 0 END) AS unsyncTickets, CASE WHEN COUNT(*) > 0 THEN "
      "(SUM(CASE WHEN "
      "om_sync_status = 'True' AND sm_sync_status = 'Success' THEN 1 ELSE 0 END) * 100.0 / "
      "COUNT(*)) ELSE 0 END AS "
      "percentage FROM order_mstr LEFT JOIN sync_mstr ON order_mstr.om_order_no = "
      "sync_mstr.sm_ticket_id WHERE "
      "om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY om_counter_name;";

// One day's sign-ins (the day).
inline constexpr const char *auditLogs = "SELECT adl_who, adl_login_at, adl_logout_at, adl_mode "
                                         "FROM audit_log WHERE adl_create_date = ?";

} // namespace report_sql
